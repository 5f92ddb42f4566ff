#pragma once

#include <QFrame>

namespace kelvo {

// A popover: a popup window holding one content widget, placed under an
// anchor widget and centred on it, with a small arrow on its top edge that
// points at the anchor. It closes when the user clicks outside or presses
// Escape, and is deleted then; closed() tells the owner.
class PopoverFrame final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PopoverFrame)

public:
    // Takes ownership of `content`.
    PopoverFrame(QWidget *content, QWidget *anchor);

    // Shows the popover under its anchor, kept on the anchor's screen.
    void popup();

    static constexpr int arrowHeight = 7;

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *m_anchor = nullptr; // not owned; outlives the popover
    int m_arrowX = 0;
};

} // namespace kelvo
