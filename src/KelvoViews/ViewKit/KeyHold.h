#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;

namespace kelvo {

// Holds the keys typed into a window while what they are meant for is still
// on its way, and then hands them on, in the order typed, to the widget that
// has the window's keyboard focus by then. A command may take effect one turn
// of the event loop after its key (the palette runs its command once it has
// closed; a new list's row and name field come when the store delivers its
// change), and the window system hands on the keys that queued up meanwhile
// in one run: without a hold they go to the widget that had the keyboard
// before, or to the palette that is about to close.
//
// hold() starts one; it ends by itself once the events queued before it have
// been handled (release() ends it earlier). Keys are held only for widgets of
// `window`, not for popups or other windows; shortcuts act as usual. A hold
// whose keys are handed on while another hold of the window is on passes
// them to that one. It deletes itself once it has ended, and goes with the
// window, keys and all. Main thread only.
class KeyHold final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyHold)

public:
    static QPointer<KeyHold> hold(QWidget *window);
    ~KeyHold() override;

    // Hands the held keys on and ends the hold.
    void release();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyHold(QWidget *window);

    QPointer<QWidget> m_window;
    std::vector<std::unique_ptr<QKeyEvent>> m_keys;
    bool m_released = false;
};

} // namespace kelvo
