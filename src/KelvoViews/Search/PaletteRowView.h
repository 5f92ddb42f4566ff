#pragma once

#include "KelvoState/Search/PaletteItem.h"

#include <QWidget>

namespace kelvo {

// One row of the command palette: the icon, the title and, on the same line,
// the muted subtitle, on a rounded plate in the accent's tint while the row
// is selected. A click on the plate activates the row; hovering changes
// nothing. The accent is the one in effect where the row is placed.
//
// The palette keeps its rows and gives them new items as the list changes;
// a row that is given another item forgets a press on the old one, so a
// release never activates an item that was not under the press.
class PaletteRowView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaletteRowView)

public:
    explicit PaletteRowView(PaletteItem item, QWidget *parent = nullptr);

    const PaletteItem &item() const { return m_item; }
    void setItem(PaletteItem item);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    PaletteItem m_item;
    // The row's height, worked out at the first size hint (the list asks
    // every row at every change).
    mutable int m_height = 0;
    bool m_selected = false;
    bool m_pressed = false;
};

} // namespace kelvo
