#pragma once

#include "KelvoState/Sidebar/SidebarEntry.h"

#include <QWidget>

namespace kelvo {

// The row at the foot of a sidebar section that creates something: a plus
// and a label that run the main action when anything but an extra button is
// clicked, and small icon buttons for related actions on the right. The
// pointer over the row (its buttons included) lights it.
class SidebarAddRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarAddRow)

public:
    explicit SidebarAddRow(QWidget *parent = nullptr);

    // The label and the extras; rebuilds the extra buttons only when they change.
    void setContent(const QString &label, const QList<SidebarAddExtra> &extras);
    const QString &label() const { return m_label; }
    bool isHovering() const { return m_hovering; }
    // The extra buttons, in order.
    QList<QWidget *> extraButtons() const { return m_extraButtons; }

    QSize sizeHint() const override;
    // The row's height, the same for every add row.
    static int lineHeight();

Q_SIGNALS:
    void activated();
    void extraActivated(qsizetype index);
    void menuRequested(const QPoint &globalPosition);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void layoutExtras();

    QString m_label;
    QList<SidebarAddExtra> m_extras;
    QList<QWidget *> m_extraButtons; // children
    bool m_hovering = false;
    bool m_pressed = false;
};

} // namespace kelvo
