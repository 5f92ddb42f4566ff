#pragma once

#include "DesignSystem/SidebarItemRow.h"

#include <QAbstractButton>

namespace kelvo {

// A sidebar row as a widget: one button, clickable anywhere on the row,
// which tracks hover itself and emits clicked() once per click. For long
// lists use SidebarDelegate instead.
class SidebarItemRowView final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarItemRowView)

public:
    explicit SidebarItemRowView(QWidget *parent = nullptr);

    // Everything but the hover flag, which the view keeps.
    void setRow(const SidebarItemRow &row);
    const SidebarItemRow &row() const { return m_row; }
    bool isHovering() const { return m_row.isHovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void setHovering(bool hovering);

    SidebarItemRow m_row;
};

} // namespace kelvo
