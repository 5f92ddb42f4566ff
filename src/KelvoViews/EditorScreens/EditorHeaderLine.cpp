/*
 * Draws an optional symbol and one line of text in a single font and colour. Setting a new text
 * renames the widget for assistive technologies and asks for both a new layout and a repaint. The
 * size hints and the painting share symbolSide() and symbolGap, so the room asked for matches what
 * is drawn.
 */
#include "KelvoViews/EditorScreens/EditorHeaderLine.h"

#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSymbol.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kelvo {

namespace {
constexpr qreal symbolGap = 4;
} // namespace

EditorHeaderLine::EditorHeaderLine(
    QString symbol, QFont font, std::optional<DSDynamicColor> color, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_font(std::move(font))
    , m_color(std::move(color))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(QString());
}

void EditorHeaderLine::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

// QFont::pixelSize() is -1 for a font sized in points, hence the fallback to 11; paintEvent()
// repeats the same choice for the symbol itself.
qreal EditorHeaderLine::symbolSide() const
{
    // The symbol takes the size of the text beside it.
    return m_symbol.isEmpty() ? 0 : DSSymbol::boxSize(m_font.pixelSize() > 0 ? m_font.pixelSize() : 11);
}

QSize EditorHeaderLine::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    const qreal lead = m_symbol.isEmpty() ? 0 : symbolSide() + symbolGap;
    // toSize() rounds to the nearest integer, so the extra 1 keeps the text from being elided at
    // its own hint: an advance of 50.4 gives 51, not 50.
    return QSizeF(lead + metrics.horizontalAdvance(m_text) + 1, std::max(metrics.height(), symbolSide()))
        .toSize();
}

QSize EditorHeaderLine::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout squeeze the line, which paintEvent() then elides.
    return { 0, sizeHint().height() };
}

void EditorHeaderLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color ? m_color->resolve(dsAppearance(this))
                                 : dsAccent(this).textAccent().resolve(dsAppearance(this));
    qreal x = 0;
    if (!m_symbol.isEmpty()) {
        const qreal side = symbolSide();
        DSSymbol::paint(&painter, QRectF(0, (height() - side) / 2, side, side), m_symbol,
            m_font.pixelSize() > 0 ? m_font.pixelSize() : 11, color);
        x = side + symbolGap;
    }
    painter.setFont(m_font);
    painter.setPen(color);
    const QFontMetricsF metrics(m_font);
    // Narrower than the symbol and its gap, the widget leaves no room for text; the width is held
    // at 0 rather than going negative.
    const QString shown = metrics.elidedText(m_text, Qt::ElideRight, std::max<qreal>(0, width() - x));
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace kelvo
