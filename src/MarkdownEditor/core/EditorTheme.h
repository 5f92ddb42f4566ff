#pragma once

#include "MarkdownEditor/core/TextAttributes.h"

#include <QtCore/QHash>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <array>
#include <memory>

class QFontMetricsF;

namespace kelvo {

// The editor's fixed set of fonts and colours, and the per-level answers for
// headings. Colours are roles (EditorColor) resolved when drawing, so the
// theme never changes after it is made; every editor uses the default one.
// Fonts are in device-independent pixels of the application's font family
// (the monospaced font is the system's fixed font). Needs a QGuiApplication.
class EditorTheme
{
public:
    // The defaults: body text 14 px, code 13 px, each colour its own role.
    EditorTheme();
    EditorTheme(QFont bodyFont, QFont monoFont, EditorColor textPrimary = EditorColor::TextPrimary,
        EditorColor textSecondary = EditorColor::TextSecondary,
        EditorColor textMuted = EditorColor::TextMuted, EditorColor accent = EditorColor::Accent,
        EditorColor textAccent = EditorColor::TextAccent,
        EditorColor tagBackground = EditorColor::TagBackground,
        EditorColor codeBackground = EditorColor::CodeBackground,
        EditorColor codeBorder = EditorColor::CodeBorder, EditorColor quoteBar = EditorColor::QuoteBar);

    QFont bodyFont;
    QFont monoFont;
    EditorColor textPrimary;
    EditorColor textSecondary;
    EditorColor textMuted;
    EditorColor accent;
    EditorColor textAccent;
    EditorColor tagBackground;
    EditorColor codeBackground;
    EditorColor codeBorder;
    EditorColor quoteBar;

    // Plain body text: the body font, textPrimary, line spacing 3.5 and
    // paragraph spacing 7. The base of every restyled range and the typing
    // attributes of the editor.
    TextAttributes bodyAttributes() const;

    // Heading levels 1-6 (any other level reads as 5): 24 bold, 19, 16, 15, 14
    // and 14 semibold; level 6 in textSecondary; 16, 12 or 8 px before.
    static EditorFont headingFont(int level);
    EditorColor headingColor(int level) const;
    static ParagraphStyle headingParagraphStyle(int level);

    // The hashtag background made from the resolved accent: the accent at
    // opacity 0.1 in the light appearance, 0.16 in the dark one.
    static QColor tagBackgroundFor(QColor accent, bool dark);

    // The QFont of a font role, made from bodyFont and monoFont.
    QFont font(EditorFont role) const;
    // The width of a text set in a font role, for hanging indents.
    qreal textWidth(const QString &text, EditorFont role) const;

    // The font of a table's body cells (the body font's family at 13 px) or
    // header cells (the same, semibold), and its metrics: table measuring and
    // drawing share both.
    const QFont &tableCellFont(bool isHeader) const { return m_cellFonts[isHeader ? 1 : 0]; }
    const QFontMetricsF &tableCellMetrics(bool isHeader) const { return *m_cellMetrics[isHeader ? 1 : 0]; }
    // Both cell fonts' keys in one string, made with the fonts: the table
    // measure cache is keyed by it on every rebuild of the line map, where
    // QFont::key() would describe each font again.
    const QString &tableCellFontsKey() const { return m_cellFontsKey; }

private:
    void makeFonts();

    std::array<QFont, 13> m_fonts;
    std::shared_ptr<QHash<QString, qreal>> m_widths; // shared by copies of one theme
    std::shared_ptr<QFontMetricsF> m_digitMetrics;
    std::array<QFont, 2> m_cellFonts; // body, header
    std::array<std::shared_ptr<const QFontMetricsF>, 2> m_cellMetrics;
    QString m_cellFontsKey;
};

} // namespace kelvo
