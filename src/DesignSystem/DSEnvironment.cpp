/*
 * Keeps the accent, reduced motion and over-image settings as dynamic properties on widgets and
 * finds them by walking up the parents. Readers look a value up on each call, so a setter only
 * stores it on one widget. The accent and over-image setters then notify and repaint the widgets
 * inside, whose own properties did not change.
 */
#include "DesignSystem/DSEnvironment.h"

#include <QApplication>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace kelvo {

namespace {
constexpr const char *accentProperty = "kelvo.dsAccent";
constexpr const char *reduceMotionProperty = "kelvo.dsReduceMotion";
constexpr const char *overImageProperty = "kelvo.dsOverImage";

// The names have a dot, so no class declares them as its own properties:
// only a widget's dynamic properties need looking at, and most widgets have
// none. QObject::property() would first search the class's properties by
// name, at every ancestor; views ask for every row they paint or measure.
QVariant inherited(const QWidget *widget, const char *property)
{
    // Starts at the widget itself, so its own value wins over an ancestor's. The walk goes on past
    // a window to its parent, so a dialog takes the values of the widget it belongs to.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QList<QByteArray> names = w->dynamicPropertyNames();
        if (!names.isEmpty() && names.contains(property))
            return w->property(property);
    }
    return {};
}
} // namespace

const DSAccent &dsAccent(const QWidget *widget)
{
    const QVariant id = inherited(widget, accentProperty);
    return id.isValid() ? DSAccent::accent(id.toString()) : DSAccent::green();
}

void setDsAccent(QWidget *widget, const DSAccent &accent)
{
    if (!widget)
        return;
    // Compared before the property is written; afterwards the lookup would already find the new
    // accent.
    const bool changed = dsAccent(widget).id() != accent.id();
    // Stored even when it equals the inherited accent: from then on the widget keeps it when an
    // ancestor's changes.
    widget->setProperty(accentProperty, accent.id());
    QList<QWidget *> widgets = widget->findChildren<QWidget *>();
    widgets.prepend(widget);
    for (QWidget *w : std::as_const(widgets)) {
        if (changed) {
            QEvent event(dsAccentChangeEvent());
            QCoreApplication::sendEvent(w, &event);
        }
        w->update();
    }
}

QEvent::Type dsAccentChangeEvent()
{
    // registerEventType() gives a new number on each call, so the first is kept for senders and
    // receivers to agree on.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool dsReduceMotion(const QWidget *widget)
{
    return inherited(widget, reduceMotionProperty).toBool();
}

void setDsReduceMotion(QWidget *widget, bool reduce)
{
    // Sends no event and repaints nothing; the flag counts the next time it is read.
    if (widget)
        widget->setProperty(reduceMotionProperty, reduce);
}

bool dsOverImage(const QWidget *widget)
{
    return inherited(widget, overImageProperty).toBool();
}

void setDsOverImage(QWidget *widget, std::optional<bool> overImage)
{
    if (!widget)
        return;
    const bool before = dsOverImage(widget);
    // An invalid QVariant removes the dynamic property, so the lookup goes on to the parent. A
    // stored false instead ends it there, even under an ancestor set to true.
    widget->setProperty(overImageProperty, overImage ? QVariant(*overImage) : QVariant());
    // Compares the value in effect, not the stored one: setting true below an ancestor that is
    // already true notifies nobody.
    if (dsOverImage(widget) == before)
        return;
    QList<QWidget *> widgets = widget->findChildren<QWidget *>();
    widgets.prepend(widget);
    for (QWidget *w : std::as_const(widgets)) {
        QEvent event(QEvent::PaletteChange);
        QCoreApplication::sendEvent(w, &event);
        w->update();
    }
}

DSAppearance dsAppearance(const QWidget *widget)
{
    const DSAppearance appearance = DSAppearance::fromPalette(widget ? widget->palette() : QApplication::palette());
    // A null widget has no ancestors to ask, so it counts as not over an image.
    return dsOverImage(widget) ? appearance.overImage(true) : appearance;
}

void dsShowToolTip(const QPoint &globalPos, const QString &tip, QWidget *widget)
{
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(globalPos, tip, widget);
}

} // namespace kelvo
