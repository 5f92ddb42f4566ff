/*
 * Draws a button as a row: an optional symbol, a title with an optional second line, and an
 * optional trailing symbol. The setters store a value and then ask for a new layout, a repaint or
 * both. The size hints measure the parts that paintEvent() places from left to right, so the two
 * must change together: paintEvent() shares trailingWidth() but works out the symbol's frame for
 * itself instead of calling symbolWidth().
 */
#include "KelvoViews/ViewKit/DetailLabelButton.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSReturnKey.h"
#include "DesignSystem/DSSymbol.h"

#include <QEvent>
#include <QPainter>

namespace kelvo {

namespace {
constexpr qreal trailingPoints = 8;
constexpr qreal lineSpacing = 1;
} // namespace

DetailLabelButton::DetailLabelButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
    , m_titleColor(DSColor::textSecondary())
    , m_titleFont(DSFont::body())
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    // Maximum makes sizeHint() the widest the button gets under this policy, while a tight layout
    // can squeeze it to minimumSizeHint().
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Going through setTitle() also sets the accessible name. An empty title equals the initial
    // text and returns early there.
    setTitle(title);
}

void DetailLabelButton::setTitle(const QString &title)
{
    if (title == text())
        return;
    setText(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

void DetailLabelButton::setTitleColor(const DSDynamicColor &color)
{
    m_titleColor = color;
    update();
}

void DetailLabelButton::setTitleFont(const QFont &font)
{
    m_titleFont = font;
    updateGeometry();
    update();
}

void DetailLabelButton::setElideMode(Qt::TextElideMode mode)
{
    // No new layout is needed, as the size hints measure the uncut title whatever the mode.
    m_elide = mode;
    update();
}

void DetailLabelButton::setSubtitle(const QString &subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    setAccessibleDescription(subtitle);
    updateGeometry();
    update();
}

void DetailLabelButton::setSymbol(const Symbol &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void DetailLabelButton::setSymbolColor(const DSDynamicColor &color)
{
    m_symbol.color = color;
    update();
}

void DetailLabelButton::setSpacing(int spacing)
{
    m_spacing = spacing;
    updateGeometry();
}

void DetailLabelButton::setTrailingSymbol(const QString &symbol)
{
    m_trailingSymbol = symbol;
    updateGeometry();
    update();
}

qreal DetailLabelButton::symbolWidth() const
{
    // Without a symbol the spacing goes too, and the text starts at the left edge.
    if (m_symbol.name.isEmpty())
        return 0;
    // A frame width of 20 with a spacing of 4 gives 24; a frame width of 0 falls back to the
    // symbol's box.
    const qreal width = m_symbol.frameWidth > 0 ? m_symbol.frameWidth : DSSymbol::boxSize(m_symbol.pointSize);
    return width + m_spacing;
}

qreal DetailLabelButton::trailingWidth() const
{
    // The 3 is the gap before the trailing symbol; paintEvent() uses the same number when it
    // places it.
    return m_trailingSymbol.isEmpty() ? 0 : DSSymbol::boxSize(trailingPoints) + 3;
}

QSize DetailLabelButton::sizeHint() const
{
    const QFontMetricsF title(m_titleFont);
    qreal width = title.horizontalAdvance(text());
    qreal height = title.height();
    if (!m_subtitle.isEmpty()) {
        const QFontMetricsF caption(DSFont::caption());
        // The two lines lie above each other, so the wider one counts, while their heights add up.
        width = std::max(width, caption.horizontalAdvance(m_subtitle));
        height += lineSpacing + caption.height();
    }
    if (!m_symbol.name.isEmpty())
        height = std::max(height, DSSymbol::boxSize(m_symbol.pointSize));
    // Rounded up with 1 to spare, so that the title is not cut at the button's natural width: 24 +
    // 60.2 + 0 gives 85, then 86.
    return { int(std::ceil(symbolWidth() + width + trailingWidth())) + 1, int(std::ceil(height)) };
}

QSize DetailLabelButton::minimumSizeHint() const
{
    // Only the width gives way; the height stays that of the full hint.
    const QSize hint = sizeHint();
    // Long titles may be cut, down to a few characters.
    const qreal least = QFontMetricsF(m_titleFont).averageCharWidth() * 4;
    return { int(std::ceil(symbolWidth() + trailingWidth() + least)), hint.height() };
}

void DetailLabelButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void DetailLabelButton::keyPressEvent(QKeyEvent *event)
{
    // dsClickOnReturn() tells whether it took the key; the others, Space among them, get the usual
    // button handling.
    if (!dsClickOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}

void DetailLabelButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DSAppearance appearance = dsAppearance(this);
    qreal opacity = isDown() ? 0.6 : 1.0;
    painter.setOpacity(opacity);
    const QColor titleColor = m_titleColor.resolve(appearance);

    qreal x = 0;
    if (!m_symbol.name.isEmpty()) {
        const qreal box = DSSymbol::boxSize(m_symbol.pointSize);
        const qreal frame = m_symbol.frameWidth > 0 ? m_symbol.frameWidth : box;
        const QColor symbolColor
            = m_symbol.color == DSDynamicColor() ? titleColor : m_symbol.color.resolve(appearance);
        // Centres the symbol in its frame: a box of 14 in a frame of 20 starts 3 in. A box wider
        // than its frame sticks out equally on both sides.
        DSSymbol::paint(&painter, QRectF(x + (frame - box) / 2, (height() - box) / 2, box, box), m_symbol.name,
            m_symbol.pointSize, symbolColor);
        x += frame + m_spacing;
    }
    const qreal trailing = trailingWidth();
    // A button narrower than its symbols would give a negative width, so it stops at 0.
    const qreal textWidth = std::max<qreal>(0, width() - x - trailing);
    const QFontMetricsF title(m_titleFont);
    const QFontMetricsF caption(DSFont::caption());
    qreal textHeight = title.height();
    if (!m_subtitle.isEmpty())
        textHeight += lineSpacing + caption.height();
    // Title and subtitle are centred as one block: lines of 16 and 13 with the gap of 1 make 30,
    // so at height 40 they start at 5.
    qreal y = (height() - textHeight) / 2;

    painter.setFont(m_titleFont);
    painter.setPen(titleColor);
    const QString shown = title.elidedText(text(), m_elide, textWidth);
    painter.drawText(QRectF(x, y, textWidth, title.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    // The trailing symbol follows the title as shown, not the button's right edge. The limit keeps
    // it within the button's room when even the cut title is wider than its space.
    const qreal textRight = x + std::min(textWidth, title.horizontalAdvance(shown));
    if (!m_subtitle.isEmpty()) {
        y += title.height() + lineSpacing;
        painter.setFont(DSFont::caption());
        painter.setPen(DSColor::textMuted().resolve(appearance));
        painter.drawText(QRectF(x, y, textWidth, caption.height()), Qt::AlignLeft | Qt::AlignVCenter,
            caption.elidedText(m_subtitle, Qt::ElideRight, textWidth));
    }
    if (!m_trailingSymbol.isEmpty()) {
        const qreal box = DSSymbol::boxSize(trailingPoints);
        DSSymbol::paint(&painter, QRectF(textRight + 3, (height() - box) / 2, box, box), m_trailingSymbol,
            trailingPoints, dsOpacity(titleColor, 0.8));
    }
    if (hasFocus()) {
        // Undoes the dimming of a pressed button, so that the focus ring keeps its strength.
        painter.setOpacity(1);
        painter.setPen(QPen(dsOpacity(dsAccent(this).color().resolve(appearance), 0.5), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the pen width of 1.5, which keeps the whole stroke inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}

} // namespace kelvo
