/*
 * Paints a symbol, a title and a description as one column, centred across the widget and down it.
 * The texts are fixed at construction, where they also become the accessible name and description.
 * sizeHint() and paintEvent() add up the same column height from the same constants and fonts, so
 * a change to one has to be made in the other.
 */
#include "KelvoViews/EditorScreens/EmptyStateView.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbol.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kelvo {

namespace {
constexpr qreal symbolSize = 40;
constexpr int titleSize = 17;
constexpr int descriptionSize = 13;
constexpr qreal gap = 10;
} // namespace

EmptyStateView::EmptyStateView(QString symbol, QString title, QString description, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_title(std::move(title))
    , m_description(std::move(description))
{
    setAccessibleName(m_title);
    setAccessibleDescription(m_description);
}

QSize EmptyStateView::sizeHint() const
{
    const QFontMetricsF titleMetrics(DSFont::system(titleSize, QFont::Bold));
    const QFontMetricsF descriptionMetrics(DSFont::system(descriptionSize));
    // The wider of the two texts decides the width; the symbol's box is not counted.
    const qreal width = std::max(titleMetrics.horizontalAdvance(m_title),
        descriptionMetrics.horizontalAdvance(m_description));
    const qreal height = DSSymbol::boxSize(symbolSize) + gap + titleMetrics.height() + gap / 2
        + descriptionMetrics.height();
    // The 2 spare pixels outweigh rounding to whole pixels, so neither text is elided at the
    // hinted width.
    return QSizeF(width + 2, height).toSize();
}

void EmptyStateView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DSAppearance appearance = dsAppearance(this);
    const QFont titleFont = DSFont::system(titleSize, QFont::Bold);
    const QFont descriptionFont = DSFont::system(descriptionSize);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF descriptionMetrics(descriptionFont);
    const qreal side = DSSymbol::boxSize(symbolSize);
    const qreal total = side + gap + titleMetrics.height() + gap / 2 + descriptionMetrics.height();
    // With a height of 300 and a total of 120 the column starts at 90. In a widget shorter than
    // the column it starts at 0, so the cut falls at the bottom and the symbol stays in view.
    qreal y = std::max<qreal>(0, (height() - total) / 2);

    DSSymbol::paint(&painter, QRectF((width() - side) / 2, y, side, side), m_symbol, symbolSize,
        DSColor::textMuted().resolve(appearance));
    y += side + gap;
    painter.setFont(titleFont);
    painter.setPen(DSColor::textSecondary().resolve(appearance));
    painter.drawText(QRectF(0, y, width(), titleMetrics.height()), Qt::AlignHCenter | Qt::AlignTop,
        titleMetrics.elidedText(m_title, Qt::ElideRight, width()));
    y += titleMetrics.height() + gap / 2;
    painter.setFont(descriptionFont);
    painter.setPen(DSColor::textMuted().resolve(appearance));
    painter.drawText(QRectF(0, y, width(), descriptionMetrics.height()), Qt::AlignHCenter | Qt::AlignTop,
        descriptionMetrics.elidedText(m_description, Qt::ElideRight, width()));
}

} // namespace kelvo
