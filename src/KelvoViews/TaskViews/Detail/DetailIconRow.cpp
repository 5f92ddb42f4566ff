#include "KelvoViews/TaskViews/Detail/DetailIconRow.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSymbolView.h"
#include "KelvoViews/ViewKit/DetailSymbolButton.h"
#include "KelvoViews/ViewKit/FocusHandOver.h"

#include <QHBoxLayout>

namespace kelvo {

DetailIconRow::DetailIconRow(const QString &icon, QWidget *content, QWidget *parent)
    : HoverRow(parent)
{
    items()->setContentsMargins(6, 9, 6, 9);
    m_icon = new DSSymbolView(icon, 13, DSColor::textMuted(), this);
    m_icon->setFixedWidth(16);
    items()->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_content = content;
    content->setParent(this);
    items()->addWidget(content, 0, Qt::AlignVCenter);
    items()->addStretch(1);
    m_clear = new DetailSymbolButton(QStringLiteral("xmark"), 10, DSColor::textMuted(), tr("Clear"), this);
    items()->addWidget(m_clear, 0, Qt::AlignVCenter);
    connect(m_clear, &QAbstractButton::clicked, this, &DetailIconRow::clearClicked);
    connect(this, &HoverRow::hoverChanged, m_clear, &DetailSymbolButton::setOpacity);
    updateClear();
}

void DetailIconRow::setIcon(const QString &icon)
{
    if (icon != m_icon->symbol())
        m_icon->setSymbol(icon);
}

QString DetailIconRow::icon() const
{
    return m_icon->symbol();
}

void DetailIconRow::setActive(bool active)
{
    m_active = active;
    updateClear();
}

void DetailIconRow::setClearable(bool clearable)
{
    m_clearable = clearable;
    updateClear();
}

QWidget *DetailIconRow::contentControl() const
{
    const QList<QWidget *> inside = m_content->findChildren<QWidget *>();
    for (QWidget *control : QList<QWidget *> { m_content } + inside) {
        if (control->isVisibleTo(this) && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus))
            return control;
    }
    return nullptr;
}

DetailSymbolButton *DetailIconRow::clearButton() const
{
    return m_clear->isHidden() ? nullptr : m_clear;
}

void DetailIconRow::updateClear()
{
    m_icon->setColor(m_active ? dsAccent(this).textAccent() : DSColor::textMuted());
    // At once, at the opacity the current hover gives: a click inside the
    // row that makes it active shows the control under the pointer. Cleared
    // by key, the control goes with the value, and the keyboard goes to the
    // row's own control, which now stands for the cleared value.
    setVisibleHandingOverFocus(m_clear, m_active && m_clearable, contentControl());
    m_clear->setOpacity(hoverProgress());
}

} // namespace kelvo
