#include "DesignSystem/DSEnvironment.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace kelvo {

namespace {
constexpr const char *accentProperty = "kelvo.dsAccent";
}

const DSAccent &dsAccent(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant id = w->property(accentProperty);
        if (id.isValid())
            return DSAccent::accent(id.toString());
    }
    return DSAccent::green();
}

void setDsAccent(QWidget *widget, const DSAccent &accent)
{
    if (!widget)
        return;
    widget->setProperty(accentProperty, accent.id());
    widget->update();
    const auto children = widget->findChildren<QWidget *>();
    for (QWidget *child : children)
        child->update();
}

DSAppearance dsAppearance(const QWidget *widget)
{
    return DSAppearance::fromPalette(widget ? widget->palette() : QApplication::palette());
}

} // namespace kelvo
