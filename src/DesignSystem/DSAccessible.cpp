/*
 * Gives painted widgets a role and a value for assistive technologies. Both are kept as dynamic
 * properties on the widget, and the factory makes an interface of our own only for widgets that
 * have the role property. That interface reads the properties at each query, so it holds no copy
 * that could go stale.
 */
#include "DesignSystem/DSAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace kelvo {

namespace {
constexpr const char *roleProperty = "kelvo.accessibleRole";
constexpr const char *valueProperty = "kelvo.accessibleValue";

class PaintedAccessible final : public QAccessibleWidget
{
public:
    explicit PaintedAccessible(QWidget *widget)
        : QAccessibleWidget(widget)
    { }

    QAccessible::Role role() const override
    {
        return QAccessible::Role(widget()->property(roleProperty).toInt());
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->property(valueProperty).toString();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        if (role() == QAccessible::Button)
            return { pressAction() };
        return QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction() && role() == QAccessible::Button) {
            // Called by name because only a QWidget is known here: a widget exposed as a button
            // needs an invokable click(), or the press does nothing.
            QMetaObject::invokeMethod(widget(), "click");
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget && widget->property(roleProperty).isValid())
        return new PaintedAccessible(widget);
    // Null leaves the object to Qt's other factories.
    return nullptr;
}
} // namespace

namespace DSAccessible {

void expose(QWidget *widget, int role)
{
    // The static initializer installs the factory once, with the first widget exposed.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, role);
}

void setRole(QWidget *widget, int role)
{
    widget->setProperty(roleProperty, role);
}

void setValue(QWidget *widget, const QString &value)
{
    // An unset property reads as an empty string, so a first empty value sends no event either.
    if (widget->property(valueProperty).toString() == value)
        return;
    widget->setProperty(valueProperty, value);
    // Sent after the property is stored, so that a client asking in response reads the new value.
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}

} // namespace DSAccessible

} // namespace kelvo
