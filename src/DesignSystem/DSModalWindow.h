#pragma once

#include "DesignSystem/DSFocusReturn.h"

#include <QDialog>
#include <QPointer>
#include <optional>

namespace kelvo {

// The design system's raised surface for window-modal dialogs (alerts and
// sheets): a frameless dialog drawn as a card with rounded corners and a
// hairline border, in the surface colour of the light or the dark
// appearance. It draws its own frame, so it looks the same with any window
// manager and with none.
//
// It stands centred over the window of its parent and follows that window
// when it moves or changes size. The window is masked to the card's rounded
// shape (a translucent one shows black where no compositor runs): the margin
// around the card shows the windows below as they are, live, with no
// picture of them that could go stale.
//
// Ctrl+W (the desktop's close shortcut) closes it as Escape does.
//
// While it is open it is modal to its parent's window; when it is hidden it
// gives the keyboard back (DSFocusReturn): that window is activated again
// and the widget that had the focus gets it back.
//
// Made for subclassing: a subclass lays out its content inside
// contentsRect(), which the margins keep within the card.
class DSModalWindow : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DSModalWindow)

public:
    explicit DSModalWindow(QWidget *parent);
    ~DSModalWindow() override;

    // Where the focus goes back to when the widget that had it is gone (for
    // example the button that opened the surface). May be null.
    void setFocusFallback(QWidget *widget);

    // The card within the window.
    QRect surfaceRect() const;
    // The window it stands over (its parent's window), or null.
    QWidget *host() const { return m_host; }

    void setVisible(bool visible) override;

    // The room round the card inside the window (masked away).
    static constexpr int shadowMargin = 16;
    static constexpr qreal radius = 12;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Centres the surface over its parent's window (kept on that window's
    // screen); called when shown and whenever that window or the surface
    // changes size.
    void place();

private:
    // Masks the window to the card.
    void updateMask();

    QPointer<QWidget> m_host; // the parent's window; not owned
    QPointer<QWidget> m_fallback;
    std::optional<DSFocusReturn> m_focusReturn;
    bool m_placing = false;
    // Deleted while shown: the keyboard goes back at the next turn of the
    // event loop, not at once.
    bool m_returnFocusLater = false;
};

} // namespace kelvo
