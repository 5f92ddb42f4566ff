/*
 * Paints a one-line muted title and reports a size that fits it; sizeHint and paintEvent share
 * labelFont and the three paddings, so the text is drawn in the room measured for it.
 */
#include "KelvoViews/Search/PaletteSectionLabel.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kelvo {

namespace {

constexpr qreal sidePadding = 8;
constexpr qreal topPadding = 8;
constexpr qreal bottomPadding = 3;

QFont labelFont()
{
    return DSFont::system(11, QFont::Bold);
}

} // namespace

PaletteSectionLabel::PaletteSectionLabel(QString title, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_title);
}

void PaletteSectionLabel::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(m_title);
    // The width hint follows the text, so the layout has to ask for it again; update() alone would
    // repaint at the old size.
    updateGeometry();
    update();
}

QSize PaletteSectionLabel::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    // Rounded up so that no fraction of a pixel is cut off: a text 60.3 wide gives 60.3 + 16 =
    // 76.3, hence 77.
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_title) + 2 * sidePadding)),
        int(std::ceil(metrics.height() + topPadding + bottomPadding)));
}

QSize PaletteSectionLabel::minimumSizeHint() const
{
    return sizeHint();
}

void PaletteSectionLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(labelFont());
    painter.setPen(DSColor::textMuted().resolve(dsAppearance(this)));
    painter.drawText(QRectF(rect()).adjusted(sidePadding, topPadding, -sidePadding, -bottomPadding),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
}

} // namespace kelvo
