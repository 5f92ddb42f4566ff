/*
 * Three widgets each hold one painted label and leave the work to it: the label supplies the
 * measurements behind the size hint and draws itself with the widget's current appearance.
 * Changing the text replaces the whole label, renames the widget for assistive technologies, then
 * asks for a new layout and a repaint. The badge and the key cap keep the size of their label,
 * while the section label takes its height from its width.
 */
#include "DesignSystem/DSLabelViews.h"

#include "DesignSystem/DSAccessible.h"
#include "DesignSystem/DSEnvironment.h"

#include <QAccessible>
#include <QPainter>

namespace kelvo {

namespace {
QSize ceilSize(const QSizeF &size)
{
    // Rounded up because widget sizes are whole pixels and cutting the fraction off would clip the
    // label: 20.2 x 15.5 becomes 21 x 16.
    return { int(std::ceil(size.width())), int(std::ceil(size.height())) };
}

void exposeText(QWidget *widget, const QString &text)
{
    DSAccessible::expose(widget, QAccessible::StaticText);
    widget->setAccessibleName(text);
}
} // namespace

DSBadgeView::DSBadgeView(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_badge(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    exposeText(this, text);
}

void DSBadgeView::setText(const QString &text)
{
    m_badge = DSBadge(text);
    setAccessibleName(text);
    // The size hint follows the text, so the layout has to ask again; update() alone would repaint
    // at the old size.
    updateGeometry();
    update();
}

QSize DSBadgeView::sizeHint() const
{
    return ceilSize(m_badge.size());
}

void DSBadgeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Left-aligned and centred vertically: a label 18 high in a widget 24 high starts at y = 3.
    m_badge.paint(&painter, QPointF(0, (height() - m_badge.size().height()) / 2), dsAppearance(this));
}

KeyCapLabelView::KeyCapLabelView(const QString &shortcut, QWidget *parent)
    : QWidget(parent)
    , m_label(shortcut)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    exposeText(this, shortcut);
}

void KeyCapLabelView::setShortcut(const QString &shortcut)
{
    m_label = KeyCapLabel(shortcut);
    setAccessibleName(shortcut);
    updateGeometry();
    update();
}

QSize KeyCapLabelView::sizeHint() const
{
    return ceilSize(m_label.size());
}

void KeyCapLabelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_label.paint(&painter, QPointF(0, (height() - m_label.size().height()) / 2), dsAppearance(this));
}

SectionLabelView::SectionLabelView(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_label(title)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Set before setSizePolicy(), which takes a copy of the policy.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    exposeText(this, title);
}

void SectionLabelView::setTitle(const QString &title)
{
    m_label = SectionLabel(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

QSize SectionLabelView::sizeHint() const
{
    // A width of 0 gives nothing to measure with, so 200 takes its place; otherwise the hint keeps
    // the current width and pairs it with the matching height.
    const int w = width() > 0 ? width() : 200;
    return { w, heightForWidth(w) };
}

int SectionLabelView::heightForWidth(int width) const
{
    return int(std::ceil(m_label.heightForWidth(width)));
}

void SectionLabelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_label.paint(&painter, rect(), dsAppearance(this));
}

} // namespace kelvo
