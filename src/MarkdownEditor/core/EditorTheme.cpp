/*
 * Builds a theme's fonts and metrics once, at construction, and answers later questions from them.
 * Both constructors end in makeFonts(), which fills the table of role fonts, the two table cell
 * fonts and their shared key. Font and width queries read those tables, while the heading
 * functions derive their answers from the level alone or with the theme's colour roles. Copies of
 * a theme share one cache of list number widths.
 */
#include "MarkdownEditor/core/EditorTheme.h"

#include "MarkdownEditor/core/TableLayout.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>

namespace kelvo {

namespace {

constexpr qreal kBodyPixelSize = 14;
constexpr qreal kMonoPixelSize = 13;

// Starts from the application font, so its family is kept while size, weight and slant are set
// here.
QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setItalic(false);
    return font;
}

QFont defaultBodyFont()
{
    return systemFont(int(kBodyPixelSize), QFont::Normal);
}

QFont defaultMonoFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(int(kMonoPixelSize));
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

EditorTheme::EditorTheme()
    : EditorTheme(defaultBodyFont(), defaultMonoFont())
{ }

EditorTheme::EditorTheme(QFont body, QFont mono, EditorColor primary, EditorColor secondary,
    EditorColor muted, EditorColor accentColor, EditorColor textAccentColor, EditorColor tag,
    EditorColor code, EditorColor border, EditorColor quote)
    : bodyFont(std::move(body))
    , monoFont(std::move(mono))
    , textPrimary(primary)
    , textSecondary(secondary)
    , textMuted(muted)
    , accent(accentColor)
    , textAccent(textAccentColor)
    , tagBackground(tag)
    , codeBackground(code)
    , codeBorder(border)
    , quoteBar(quote)
    , m_widths(std::make_shared<QHash<QString, qreal>>())
{
    // Reads bodyFont and monoFont, so both must be set by now. It runs only here: assigning either
    // member later leaves the role fonts unchanged.
    makeFonts();
}

void EditorTheme::makeFonts()
{
    // pixelSize() is -1 for a font sized in points; the default of 14 then stands in.
    const int bodySize = bodyFont.pixelSize() > 0 ? bodyFont.pixelSize() : int(kBodyPixelSize);
    // A role's enum value is its index in m_fonts. The 13 entries are all filled below, so a new
    // role needs a larger array and its own assignment.
    const auto at = [this](EditorFont role) -> QFont & { return m_fonts[std::size_t(role)]; };
    at(EditorFont::Body) = bodyFont;
    at(EditorFont::Mono) = monoFont;
    // Headings, bold and medium take the application font's family, whatever bodyFont is; bold and
    // medium follow only its pixel size. Italic below is a copy of bodyFont.
    at(EditorFont::Heading1) = systemFont(24, QFont::Bold);
    at(EditorFont::Heading2) = systemFont(19, QFont::DemiBold);
    at(EditorFont::Heading3) = systemFont(16, QFont::DemiBold);
    at(EditorFont::Heading4) = systemFont(15, QFont::DemiBold);
    at(EditorFont::Heading5) = systemFont(14, QFont::DemiBold);
    at(EditorFont::Heading6) = systemFont(14, QFont::DemiBold);
    at(EditorFont::Bold) = systemFont(bodySize, QFont::Bold);
    QFont italic = bodyFont;
    italic.setItalic(true);
    at(EditorFont::Italic) = italic;
    at(EditorFont::Medium) = systemFont(bodySize, QFont::Medium);
    at(EditorFont::DigitsMedium) = systemFont(bodySize, QFont::Medium);
    QFont concealed = systemFont(1, QFont::Normal);
    // Setting a point size replaces the pixel size of 1, leaving a font so small that text set in
    // it takes almost no room.
    concealed.setPointSizeF(0.1);
    at(EditorFont::Concealed) = concealed;
    m_digitMetrics = std::make_shared<QFontMetricsF>(at(EditorFont::DigitsMedium));
    // Table cells are set in the body font's family at their own size.
    for (const bool isHeader : { false, true }) {
        QFont cell = bodyFont;
        cell.setPixelSize(int(TableLayout::kCellFontPixelSize));
        cell.setWeight(isHeader ? QFont::DemiBold : QFont::Normal);
        cell.setItalic(false);
        m_cellFonts[isHeader ? 1 : 0] = cell;
    }
    for (std::size_t i = 0; i < m_cellFonts.size(); ++i)
        m_cellMetrics[i] = std::make_shared<const QFontMetricsF>(m_cellFonts[i]);
    // The separator keeps the two keys apart, so that different pairs cannot run together into one
    // string.
    m_cellFontsKey = m_cellFonts[0].key() + QChar(0x1D) + m_cellFonts[1].key();
}

TextAttributes EditorTheme::bodyAttributes() const
{
    TextAttributes attributes;
    attributes.setFont(EditorFont::Body).setForeground(textPrimary);
    ParagraphStyle paragraph;
    paragraph.lineSpacing = 3.5f;
    paragraph.spacingAfter = 7;
    attributes.setParagraph(paragraph);
    return attributes;
}

EditorFont EditorTheme::headingFont(int level)
{
    switch (level) {
    case 1:
        return EditorFont::Heading1;
    case 2:
        return EditorFont::Heading2;
    case 3:
        return EditorFont::Heading3;
    case 4:
        return EditorFont::Heading4;
    case 6:
        return EditorFont::Heading6;
    default:
        return EditorFont::Heading5;
    }
}

EditorColor EditorTheme::headingColor(int level) const
{
    return level < 6 ? textPrimary : textSecondary;
}

ParagraphStyle EditorTheme::headingParagraphStyle(int level)
{
    ParagraphStyle paragraph;
    // Line spacing and the space after match bodyAttributes(); only the space before depends on
    // the level.
    paragraph.lineSpacing = 3.5f;
    paragraph.spacingAfter = 7;
    paragraph.spacingBefore = level == 1 ? 16 : level == 2 ? 12 : 8;
    return paragraph;
}

QFont EditorTheme::font(EditorFont role) const
{
    return m_fonts[std::size_t(role)];
}

qreal EditorTheme::textWidth(const QString &text, EditorFont role) const
{
    // The cache is keyed by the text alone, so it can serve just one role; other roles are
    // measured afresh on each call.
    if (role != EditorFont::DigitsMedium)
        return QFontMetricsF(font(role)).horizontalAdvance(text);
    // List numbers repeat, so their widths are kept.
    auto found = m_widths->constFind(text);
    if (found == m_widths->constEnd()) {
        // The cache is emptied whole once it holds 257 widths, before the next one goes in.
        // Clearing invalidates the iterator, which the insert then sets again. This const method
        // writes to a hash shared by copies of the theme, so they belong on one thread.
        if (m_widths->size() > 256)
            m_widths->clear();
        found = m_widths->insert(text, m_digitMetrics->horizontalAdvance(text));
    }
    return *found;
}

QColor EditorTheme::tagBackgroundFor(QColor accent, bool dark)
{
    // Replaces the accent's own opacity instead of scaling it: a half-transparent accent also ends
    // at 0.1 or 0.16.
    accent.setAlphaF(dark ? 0.16f : 0.1f);
    return accent;
}

} // namespace kelvo
