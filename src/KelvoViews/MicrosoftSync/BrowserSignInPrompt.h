#pragma once

#include <QObject>
#include <QDialog>
#include <QPointer>

class QWidget;

namespace kelvo {

class BrowserSignIn;

// The visible side of a sign-in in the browser: while `signIn` waits, a
// window-modal note over `window` says that the sign-in continues in the web
// browser, with "Open Browser Again" and "Cancel". Cancel (or closing the
// note) ends the sign-in with signInCancelled; the note closes by itself when
// the sign-in ends in any other way.
//
// Lives as long as `window` (its parent); `signIn` must outlive it.
class BrowserSignInPrompt final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserSignInPrompt)

public:
    BrowserSignInPrompt(BrowserSignIn &signIn, QWidget *window);
    ~BrowserSignInPrompt() override;

    // The note while it is shown, else null; for tests.
    QDialog *dialog() const { return m_dialog; }

private:
    void update(bool waiting);

    BrowserSignIn &m_signIn;
    QWidget *m_window = nullptr; // not owned; our parent
    QPointer<QDialog> m_dialog;
};

} // namespace kelvo
