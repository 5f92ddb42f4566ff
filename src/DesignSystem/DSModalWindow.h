#pragma once

#include "DesignSystem/DSFocusReturn.h"

#include <QDialog>
#include <QPointer>
#include <optional>

namespace kelvo {

// The design system's raised surface for window-modal dialogs (alerts and
// sheets): a frameless dialog drawn as a card with rounded corners and an
// edge, in the surface colours of the light or the dark appearance
// (DSColor::modalBackground, modalBorder). It draws its own frame, so it
// looks the same with any window manager and with none.
//
// It stands centred over the window of its parent and follows that window
// when it moves or changes size; moved by anything else while it is shown
// (the window manager placing it when it maps it, with a size or a parent
// position that was not final yet), it goes back to the centre. The window
// is masked to the card's rounded shape (a translucent one shows black where
// no compositor runs): the margin around the card shows the windows below as
// they are, live, with no picture of them that could go stale. With no
// compositor there is no shadow either: while it is window-modal, the window
// it stands over (or the sheet) is dimmed by a scrim (scrim()), so the card
// reads as above it.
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
    // The veil over the host while the surface is shown window-modal, else
    // null. A child of the host, above its other children, that lets every
    // click through.
    QWidget *scrim() const;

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
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Centres the surface over its parent's window (kept on that window's
    // screen); called when shown and whenever that window or the surface
    // changes size.
    void place();

private:
    // Masks the window to the card.
    void updateMask();
    // Shows the scrim over the host while modal, or takes it away.
    void updateScrim();
    // Where place() puts the surface.
    QPoint placement() const;

    QPointer<QWidget> m_host; // the parent's window; not owned
    QPointer<QWidget> m_fallback;
    std::optional<DSFocusReturn> m_focusReturn;
    bool m_placing = false;
    // How many more times a move that did not come from place() is undone
    // in this showing: a window manager that insists on its own position
    // keeps it.
    int m_correctionsLeft = 0;
    QPointer<QWidget> m_scrim; // a child of the host
    // Deleted while shown: the keyboard goes back at the next turn of the
    // event loop, not at once.
    bool m_returnFocusLater = false;
};

} // namespace kelvo
