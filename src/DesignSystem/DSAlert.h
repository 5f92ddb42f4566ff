#pragma once

#include "DesignSystem/DSModalWindow.h"

#include <QList>
#include <QPointer>
#include <QPushButton>

class QAbstractButton;
class QBoxLayout;

namespace kelvo {

class DSTextLabel;

// The one alert of the design system, for every question and error report:
// a bold title, an optional message, and a row of buttons at the trailing
// side, on the raised surface of DSModalWindow (centred over the window,
// modal to it, light and dark).
//
// Buttons have a role:
// - action: an ordinary answer;
// - destructive: an answer that deletes or discards, drawn in the
//   destructive colour;
// - cancel: the answer that changes nothing.
// The default button is the first action or destructive button added, or the
// cancel button when there is no other (an alert with only "OK");
// setDefaultButton() names another one. An alert that appears by itself has
// none (setAppearsUnasked). The keyboard is always on a button, never on the
// alert itself: it opens on keyboardButton(), Tab and Backtab go round the
// buttons, and Return and Space press the one with the keyboard (and the
// focus ring). Escape presses the cancel button; without one, Escape does
// nothing.
// The default button is filled (in the accent, or in the destructive colour
// for a destructive one); the cancel button stands just before it.
//
// Pressing a button records it (clickedButton()), reports buttonClicked()
// and closes the alert: accepted for action and destructive buttons,
// rejected for the cancel one. buttonClicked() comes before the alert
// closes (before finished()); a button's own clicked() reaches other
// receivers only after it has closed, so answers are taken from
// buttonClicked() or, after finished(), from clickedButton(). Its window
// closed (the window manager's close, Alt+F4) presses the cancel button, the
// answer that changes nothing; without one it is rejected with no button.
// Texts are shown verbatim, as plain text.
//
// An alert the user asked for that opens while another alert stands over the
// same window waits until that one closes (see setAppearsUnasked for one that
// came by itself): two alerts are never shown over one window.
//
// Its window has one size, fixed before it is shown: as wide as the buttons
// and the widest word of its texts need (within minimumWidth and
// maximumWidth), as tall as the texts wrapped to that width; a word wider
// than maximumWidth (a long path) wraps anywhere, so no text is ever cut.
// Texts and buttons changed while it is open change that size; the window
// manager is held to it by the window's size limits, even one that ignores
// a resize after mapping. A caller still sets the texts
// before it opens the alert, so that the window is mapped at its size.
// Main thread only.
class DSAlert final : public DSModalWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DSAlert)

public:
    enum class Role { action, destructive, cancel };
    Q_ENUM(Role)

    explicit DSAlert(QWidget *parent);
    DSAlert(const QString &title, const QString &message, QWidget *parent);
    ~DSAlert() override;

    void setTitle(const QString &title);
    QString title() const;
    // An empty message shows no message line.
    void setMessage(const QString &message);
    QString message() const;

    // Adds a button after those already there (the row orders them: other
    // buttons, then the cancel button, then the default one).
    QPushButton *addButton(const QString &text, Role role);
    // "Cancel" with the cancel role.
    QPushButton *addCancelButton();

    // The buttons in the order they were added.
    const QList<QPushButton *> &buttons() const { return m_buttons; }
    Role role(const QAbstractButton *button) const;
    // The first button with this text, or null.
    QPushButton *button(const QString &text) const;
    QPushButton *defaultButton() const;
    // One of the alert's buttons; null goes back to the rule above.
    void setDefaultButton(QPushButton *button);

    // For an alert that appears by itself (a timer, a watcher of files, a
    // job that finished in the background) while the user may be typing in
    // the window: no key meant for the text may answer it, and none may be
    // lost. Such an alert
    // - has no default button: Return presses nothing and no button is drawn
    //   as the default (defaultButton() is null);
    // - opens without blocking its window and without taking the keyboard,
    //   so that typing goes on where it was. A desktop that activates it as
    //   it opens anyway (before the user did anything) gets the keyboard
    //   handed back to the window the user was in; keys that reach the
    //   alert meanwhile go on to the widget that has the focus there;
    // - is answered from the keyboard once the user turned to it: F6 in the
    //   window it stands over (the alert says so under its message; F6 works
    //   each time, also after the user went back to the window unanswered),
    //   the window manager activated it later (Alt+Tab), or the user clicked
    //   into it. The keyboard is then on keyboardButton(), and the alert's
    //   keys are its own, never
    //   passed on: Tab and Shift+Tab move between its buttons, Space and
    //   Return press the one with the focus, Escape presses the cancel button
    //   (without one it closes the alert unanswered, as the window manager's
    //   close does);
    // - waits while another alert stands over the same window, and opens
    //   when that one has closed: one never hides another. Shown already
    //   when an alert the user asked for opens over the same window, it
    //   steps aside (hidden, waiting) and comes back first once that one
    //   is answered.
    // Set before the alert is shown.
    void setAppearsUnasked(bool unasked);
    bool appearsUnasked() const { return m_unasked; }

    void setVisible(bool visible) override;
    void done(int result) override;
    // An alert that waits for another one over the same window to close (it
    // is not visible meanwhile).
    bool isWaiting() const { return m_waiting; }
    // Whether the user turned to an alert that appeared unasked since it was
    // shown: only then are its keys its own.
    bool isTurnedTo() const { return m_turned; }
    // Turns the user to the alert as F6 does, for a request of theirs that
    // it answers (the menu's Save while its question waits): it becomes the
    // active window with the keyboard, its keys its own. Nothing while it is
    // not shown.
    void turnTo();
    QPushButton *cancelButton() const;
    // For a receiver of buttonClicked() that cannot take the answer as it
    // was asked (what the alert asks about changed meanwhile) and has
    // changed the texts to ask again: the alert stays open instead of
    // closing, no button counts as clicked, and the keyboard goes to
    // keyboardButton() (give the safe answer the default first, so that a
    // second press of the same key does not take the changed question
    // unread). Nothing outside buttonClicked().
    void askAgain();
    // Where the keyboard goes when the user can answer: the default button,
    // else the safe one (the cancel button, else the first that destroys
    // nothing), else the first.
    QPushButton *keyboardButton() const;
    // The button that closed the alert; null while open or when it was
    // closed without one.
    QPushButton *clickedButton() const { return m_clicked; }

    static constexpr int minimumWidth = 340;
    static constexpr int maximumWidth = 460;

Q_SIGNALS:
    void buttonClicked(QPushButton *button);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void press(QPushButton *button);
    void arrangeButtons();
    void fitSize();
    // An unasked alert's key before the user turned to it: to the widget
    // that has the focus in its parent's window.
    void passOn(const QKeyEvent &event);
    // The other alerts shown over the same window.
    QList<DSAlert *> otherAlertsShown() const;
    // Hidden while a question the user asked for is shown over the same
    // window; first to come back when it is answered.
    void stepAside();
    // Shows the first alert waiting for this window, once none is shown.
    static void showNextWaiting(QWidget *host);

    QString m_titleText;
    QString m_messageText;
    DSTextLabel *m_title = nullptr;
    DSTextLabel *m_message = nullptr;
    DSTextLabel *m_keyHint = nullptr; // shown while unasked
    QBoxLayout *m_buttonRow = nullptr;
    QList<QPushButton *> m_buttons;
    QList<Role> m_roles;
    QPointer<QPushButton> m_defaultButton; // set by setDefaultButton()
    QPushButton *m_clicked = nullptr;
    bool m_unasked = false;
    bool m_turned = false;
    // From the moment an unasked alert is shown until the user does
    // something (a key, a click) elsewhere or the alert loses the keyboard:
    // an activation then is the desktop's, not the user's turn to it.
    bool m_justOpened = false;
    bool m_waiting = false;
    // Whether buttonClicked() is being handled, and whether it asked again.
    enum class Answer { none, taking, askedAgain };
    Answer m_answer = Answer::none;
};

} // namespace kelvo
