/*
 * Paints an accent-filled pill by hand and turns a click into a popup menu. The constructor fixes
 * the size and attaches a drop shadow that gets its colour at each show, while painting resolves
 * the fill and ink afresh every time. The workspace is read only when a click builds the menu.
 */
#include "KelvoViews/Sidebar/NewItemButton.h"

#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSymbol.h"
#include "KelvoState/Sidebar/NewItemMenu.h"
#include "KelvoViews/Sidebar/SidebarMenus.h"

#include <QGraphicsDropShadowEffect>
#include <QMenu>
#include <QPainter>

namespace kelvo {

NewItemButton::NewItemButton(WorkspaceState &workspace, QWidget *parent)
    : QAbstractButton(parent)
    , m_workspace(workspace)
{
    setFixedSize(46, 26);
    // A click must not take the keyboard focus away from what the user is typing in.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tr("New item"));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8); // Qt's radius is twice the design's 4 px
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
    connect(this, &QAbstractButton::clicked, this, &NewItemButton::showMenu);
}

void NewItemButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    // The glow takes the accent in effect where the button is placed.
    if (auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect())) {
        QColor glow = dsAccent(this).color().resolve(dsAppearance(this));
        glow.setAlphaF(0.22f);
        shadow->setColor(glow);
    }
}

QSize NewItemButton::sizeHint() const
{
    return { 46, 26 };
}

void NewItemButton::paintEvent(QPaintEvent *)
{
    const DSAppearance appearance = dsAppearance(this);
    const DSAccent &accent = dsAccent(this);
    QColor fill = accent.color().resolve(appearance);
    if (isDown())
        fill = fill.darker(112);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // A radius of half the height, 13 for 26, makes both ends full half circles.
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);

    const QColor ink = accent.onAccent().resolve(appearance);
    const qreal plus = DSSymbol::boxSize(12);
    const qreal chevron = DSSymbol::boxSize(8);
    // Both symbols and the 3 px gap are centred as one group: if the boxes were 16 and 11 wide,
    // the total would be 30 and x would be 8.
    const qreal total = plus + 3 + chevron;
    const qreal x = (width() - total) / 2;
    DSSymbol::paint(&painter, QRectF(x, (height() - plus) / 2, plus, plus), QStringLiteral("plus"), 12, ink);
    DSSymbol::paint(&painter, QRectF(x + plus + 3, (height() - chevron) / 2, chevron, chevron),
        QStringLiteral("chevron.down"), 8, ink);
}

void NewItemButton::showMenu()
{
    QMenu menu(this);
    // Filled anew at each click, so the items match the workspace at that moment.
    fillSidebarMenu(&menu, NewItemMenu::items(m_workspace));
    // Blocks in a nested event loop until the menu closes, so the menu can live on the stack.
    menu.exec(mapToGlobal(QPoint(0, height() + 4)));
    setDown(false);
}

} // namespace kelvo
