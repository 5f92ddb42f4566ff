/*
 * Paints a row of equal segments and turns clicks and arrow keys into a selection. Painting and
 * hit testing both go through segmentRect(), so what is drawn is also what reacts. User input ends
 * in choose(), which stores the index through setCurrentIndex() and then emits activated(); code
 * that calls setCurrentIndex() directly changes the selection silently.
 */
#include "KelvoViews/Settings/SegmentedControl.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>

namespace kelvo {

namespace {
constexpr int kSegmentPadding = 14;
constexpr int kHeight = 24;
constexpr qreal kRadius = 6;
} // namespace

SegmentedControl::SegmentedControl(QStringList titles, QWidget *parent)
    : QWidget(parent)
    , m_titles(std::move(titles))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_titles.join(QStringLiteral(", ")));
}

void SegmentedControl::setCurrentIndex(int index)
{
    // With three titles, -1 to 2 are accepted; other values leave the selection as it was.
    if (index < -1 || index >= m_titles.size() || index == m_current)
        return;
    m_current = index;
    // The accessible name lists all titles, so the description is what tells a screen reader which
    // one is selected.
    setAccessibleDescription(index >= 0 ? m_titles[index] : QString());
    update();
}

int SegmentedControl::segmentAt(const QPoint &pos) const
{
    for (int i = 0; i < m_titles.size(); ++i) {
        if (segmentRect(i).contains(pos))
            return i;
    }
    return -1;
}

QSize SegmentedControl::sizeHint() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString &title : m_titles)
        widest = qMax(widest, metrics.horizontalAdvance(title));
    // The widest title sets the width of every segment. Titles of 40, 50 and 30 px give 3 * (50 +
    // 28) + 4 = 238 px, the 4 being the 2 px margin at both ends.
    return { int(m_titles.size()) * (widest + 2 * kSegmentPadding) + 4, kHeight };
}

QRectF SegmentedControl::segmentRect(int index) const
{
    // At 238 px, three segments are (238 - 4) / 3 = 78 px wide and start at 2, 80 and 158. The
    // lower bound of 1 avoids a division by zero when there are no titles.
    const qreal width = (qreal(this->width()) - 4) / qMax<qsizetype>(1, m_titles.size());
    return { 2 + index * width, 2, width, qreal(height()) - 4 };
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DSAppearance appearance = dsAppearance(this);
    const QColor text = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    QColor track = text;
    track.setAlphaF(appearance.isDark() ? 0.12 : 0.07);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    // A divider belongs to the left edge of its segment and is left out beside the selected one.
    // With the first of three selected, only the line between the second and third is drawn.
    for (int i = 0; i < m_titles.size(); ++i) {
        const QRectF segment = segmentRect(i);
        if (i == m_current) {
            painter.setPen(QPen(DSColor::cardBorder().resolve(appearance), 0.5));
            painter.setBrush(appearance.isDark() ? QColor(255, 255, 255, 50) : QColor(Qt::white));
            painter.drawRoundedRect(segment, kRadius - 2, kRadius - 2);
        } else if (i > 0 && i - 1 != m_current) {
            // A divider between two unselected segments.
            QColor divider = text;
            divider.setAlphaF(0.2);
            painter.setPen(QPen(divider, 1));
            painter.drawLine(QPointF(segment.left(), segment.top() + 5), QPointF(segment.left(), segment.bottom() - 5));
        }
        painter.setPen(text);
        painter.drawText(segment, Qt::AlignCenter, m_titles[i]);
    }
    if (hasFocus() && m_current >= 0) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(segmentRect(m_current).adjusted(0.75, 0.75, -0.75, -0.75), kRadius - 2, kRadius - 2);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent *event)
{
    // A press in the margin gives -1, which choose() ignores.
    if (event->button() == Qt::LeftButton)
        choose(segmentAt(event->position().toPoint()));
}

void SegmentedControl::keyPressEvent(QKeyEvent *event)
{
    const bool forward = event->key() == (isRightToLeft() ? Qt::Key_Left : Qt::Key_Right);
    const bool backward = event->key() == (isRightToLeft() ? Qt::Key_Right : Qt::Key_Left);
    if (!forward && !backward) {
        // The base class ignores the key, so it can travel on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    // At either end the bound gives the current index again, and choose() then emits nothing. With
    // no selection, both directions lead to the first segment: -1 + 1 is 0, and -2 is raised to 0.
    choose(qBound(0, m_current + (forward ? 1 : -1), int(m_titles.size()) - 1));
}

void SegmentedControl::choose(int index)
{
    if (index < 0 || index == m_current)
        return;
    // The index is stored before the signal, so a receiver that reads currentIndex() gets the new
    // one.
    setCurrentIndex(index);
    Q_EMIT activated(index);
}

} // namespace kelvo
