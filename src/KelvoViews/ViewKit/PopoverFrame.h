#pragma once

#include "DesignSystem/DSFocusReturn.h"

#include <QFrame>
#include <optional>

namespace kelvo {

// A popover: a popup window holding one content widget, placed under an
// anchor widget and centred on it, with a small arrow on its top edge that
// points at the anchor (above the anchor, the arrow on its bottom edge, when
// the screen has no room below). It is deleted when it closes; closed()
// tells the owner.
//
// A transient popover closes when the user clicks outside or presses Escape.
// A persistent one (a form the user fills in) stays open until its owner
// closes it, whatever is clicked elsewhere; its content handles Escape.
// It opens with the keyboard inside: the content takes the focus when it
// takes it at all (through its focus proxy, say), else the first control in
// it that Tab reaches. A persistent one that comes while the user types on
// elsewhere (a reply to a request that took a while) may open without it:
// a desktop that activates it anyway gets the keyboard handed back to the
// anchor's window, and it takes the keyboard when the owner turns the user
// to it or the user clicks into it. When it closes, the
// keyboard goes back to the window and the widget that had it
// (DSFocusReturn), the anchor standing in for a widget that is gone.
class PopoverFrame final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PopoverFrame)

public:
    enum class Dismissal { transient, persistent };

    // Takes ownership of `content`.
    PopoverFrame(QWidget *content, QWidget *anchor, Dismissal dismissal = Dismissal::transient);

    enum class Keyboard { take, leave };

    // Shows the popover under its anchor, kept on the anchor's screen. With
    // Keyboard::leave a persistent popover opens without activating: the
    // keyboard stays where it is (a transient one always takes it).
    void popup(Keyboard keyboard = Keyboard::take);
    // Gives a popover that opened without the keyboard the keyboard, as it
    // would have taken it when it opened.
    void turnTo();
    // Whether it opened without the keyboard and has not been turned to.
    bool leftTheKeyboard() const { return m_leftKeyboard; }

    static constexpr int arrowHeight = 7;

Q_SIGNALS:
    void closed();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void focusContent();

    QWidget *m_content = nullptr; // a child
    QWidget *m_anchor = nullptr; // not owned; outlives the popover
    int m_arrowX = 0;
    bool m_arrowBelow = false; // shown above the anchor
    bool m_leftKeyboard = false;
    std::optional<DSFocusReturn> m_focusReturn;
};

} // namespace kelvo
