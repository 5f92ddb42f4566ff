#include "KelvoViews/MicrosoftSync/BrowserSignInPrompt.h"

#include "KelvoState/MicrosoftSync/BrowserSignIn.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace kelvo {

BrowserSignInPrompt::BrowserSignInPrompt(BrowserSignIn &signIn, QWidget *window)
    : QObject(window)
    , m_signIn(signIn)
    , m_window(window)
{
    connect(&m_signIn, &BrowserSignIn::waitingChanged, this, &BrowserSignInPrompt::update);
    update(m_signIn.isWaiting());
}

BrowserSignInPrompt::~BrowserSignInPrompt()
{
    delete m_dialog;
}

void BrowserSignInPrompt::update(bool waiting)
{
    if (!waiting) {
        if (QDialog *dialog = m_dialog) {
            m_dialog = nullptr;
            dialog->close();
            dialog->deleteLater();
        }
        return;
    }
    if (m_dialog)
        return;
    auto *dialog = new QDialog(m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(tr("Microsoft Sign-In"));
    auto *title = new QLabel(tr("Continue in your web browser"), dialog);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto *text = new QLabel(tr("Sign in to your Microsoft account on the page that opened in your web browser. "
                               "Kelvo continues as soon as the browser sends you back."),
        dialog);
    text->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    QPushButton *again = buttons->addButton(tr("Open Browser Again"), QDialogButtonBox::ActionRole);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    dialog->setMinimumWidth(380);
    connect(again, &QAbstractButton::clicked, this, [this] { m_signIn.reopenBrowser(); });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The desktop's close shortcut cancels as Escape does.
    connect(new QShortcut(QKeySequence::Close, dialog), &QShortcut::activated, dialog, &QDialog::reject);
    // Any way of closing the note while the sign-in waits cancels it.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_dialog == dialog) {
            m_dialog = nullptr;
            m_signIn.cancel();
        }
    });
    m_dialog = dialog;
    dialog->open();
}

} // namespace kelvo
