/*
 * Draws one palette row and turns a left press and release on it into the activated signal. A new
 * item enters through setItem, which decides between a silent swap and a repaint; paintEvent then
 * lays out icon, title and subtitle from the stored item and the selected flag. The size hint and
 * the painting share the same fonts and vertical padding, so a change to one has to suit the
 * other.
 */
#include "KelvoViews/Search/PaletteRowView.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbol.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kelvo {

namespace {

constexpr qreal sidePadding = 8;
constexpr qreal verticalPadding = 6;
constexpr qreal spacing = 9;
constexpr qreal iconWidth = 18;
constexpr qreal iconPointSize = 13;
constexpr qreal cornerRadius = 6;

QFont titleFont()
{
    return DSFont::system(13);
}

QFont subtitleFont()
{
    return DSFont::system(11);
}

// One line of text: a snippet from a note may hold line breaks.
QString oneLine(QString text)
{
    // The pair goes first: "a\r\nb" becomes "a b", whereas replacing the single characters first
    // would leave two spaces.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    text.replace(QChar::LineSeparator, u' ');
    text.replace(QChar::ParagraphSeparator, u' ');
    return text;
}

QString accessibleText(const PaletteItem &item)
{
    return item.subtitle.isEmpty() ? item.title : item.title + u", " + item.subtitle;
}

} // namespace

PaletteRowView::PaletteRowView(PaletteItem item, QWidget *parent)
    : QWidget(parent)
    , m_item(std::move(item))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(accessibleText(m_item));
}

void PaletteRowView::setItem(PaletteItem item)
{
    // Compares the id and the three drawn fields. When all match, the new item is still stored,
    // but the accessible name and the pixels stay as they are.
    const bool looksSame = item.id == m_item.id && item.title == m_item.title && item.subtitle == m_item.subtitle
        && item.icon == m_item.icon;
    // New content under the same id keeps the press, so a list refreshed between press and release
    // does not lose the click.
    if (item.id != m_item.id)
        m_pressed = false;
    m_item = std::move(item);
    if (looksSame)
        return;
    setAccessibleName(accessibleText(m_item));
    update();
}

void PaletteRowView::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize PaletteRowView::sizeHint() const
{
    // Zero means not measured yet; the paddings alone add 12, so a measured height is not zero.
    // The tallest of the two fonts and the icon decides: 16 gives 16 + 12 = 28. The item plays no
    // part, so setItem needs no updateGeometry().
    if (m_height == 0) {
        const qreal line = std::max({ QFontMetricsF(titleFont()).height(), QFontMetricsF(subtitleFont()).height(),
            DSSymbol::boxSize(iconPointSize) });
        m_height = int(std::ceil(line + 2 * verticalPadding));
    }
    return QSize(200, m_height);
}

QSize PaletteRowView::minimumSizeHint() const
{
    return sizeHint();
}

void PaletteRowView::paintEvent(QPaintEvent *)
{
    const DSAppearance appearance = dsAppearance(this);
    const DSAccent &accent = dsAccent(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = rect();
    if (m_selected) {
        QPainterPath path;
        path.addRoundedRect(plate, cornerRadius, cornerRadius);
        painter.fillPath(path, accent.tint().resolve(appearance));
    }

    const QRectF content = plate.adjusted(sidePadding, verticalPadding, -sidePadding, -verticalPadding);
    const QRectF iconBox(content.left(), content.top(), iconWidth, content.height());
    DSSymbol::paint(&painter, iconBox, m_item.icon, iconPointSize,
        (m_selected ? accent.color() : DSColor::textMuted()).resolve(appearance));

    qreal x = iconBox.right() + spacing;
    const qreal right = content.right();
    const QFontMetricsF titleMetrics(titleFont());
    const QString title = oneLine(m_item.title);
    // The title takes what it needs and the subtitle gets the rest. In a row 200 wide, x is 35 and
    // right is 192: a title of 100 leaves the subtitle 144 to 192, while one of 300 is elided to
    // 157 and pushes x to 201, so no subtitle is drawn.
    const qreal titleWidth = std::min(titleMetrics.horizontalAdvance(title), right - x);
    painter.setFont(titleFont());
    painter.setPen(DSColor::textPrimary().resolve(appearance));
    painter.drawText(QRectF(x, content.top(), titleWidth, content.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(title, Qt::ElideRight, titleWidth));
    x += titleWidth + spacing;
    if (!m_item.subtitle.isEmpty() && x < right) {
        const QFontMetricsF subtitleMetrics(subtitleFont());
        painter.setFont(subtitleFont());
        painter.setPen(DSColor::textMuted().resolve(appearance));
        painter.drawText(QRectF(x, content.top(), right - x, content.height()), Qt::AlignLeft | Qt::AlignVCenter,
            subtitleMetrics.elidedText(oneLine(m_item.subtitle), Qt::ElideRight, right - x));
    }
}

void PaletteRowView::mousePressEvent(QMouseEvent *event)
{
    // Set anew by each press, so pressing another button while the left one is held cancels the
    // click. Accepting the event keeps it from going on to the parent widget.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void PaletteRowView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the signal goes out, and no member is touched after it, so a slot finds the
    // row already at rest.
    m_pressed = false;
    event->accept();
    if (click)
        Q_EMIT activated();
}

} // namespace kelvo
