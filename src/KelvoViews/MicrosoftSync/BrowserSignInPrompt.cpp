/*
 * Shows and removes a sheet that follows the waiting state of a browser sign-in. The constructor
 * and the waitingChanged signal both lead to update(), which opens the sheet or closes it. The
 * sheet's finished handler covers the opposite direction, turning a close by the user into a
 * cancel. Both paths share m_dialog, whose value tells them who started the closing.
 */
#include "KelvoViews/MicrosoftSync/BrowserSignInPrompt.h"

#include "KelvoState/MicrosoftSync/BrowserSignIn.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSheet.h"
#include "DesignSystem/DSTextLabel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {

BrowserSignInPrompt::BrowserSignInPrompt(BrowserSignIn &signIn, QWidget *window)
    : QObject(window)
    , m_signIn(signIn)
    , m_window(window)
{
    connect(&m_signIn, &BrowserSignIn::waitingChanged, this, &BrowserSignInPrompt::update);
    // The signal reports only later changes, so a sign-in that is already waiting is picked up
    // here.
    update(m_signIn.isWaiting());
}

BrowserSignInPrompt::~BrowserSignInPrompt()
{
    // Null when the sheet is already gone, which makes the delete a no-op.
    delete m_dialog;
}

void BrowserSignInPrompt::update(bool waiting)
{
    if (!waiting) {
        if (QDialog *dialog = m_dialog) {
            // Cleared before reject(), which emits finished() synchronously: the handler then
            // finds no match and does not cancel a sign-in that has already ended.
            m_dialog = nullptr;
            dialog->reject();
        }
        return;
    }
    if (m_dialog)
        return;
    // A sheet of the design system over the window, as every other.
    auto *content = new QWidget;
    auto *title = new DSTextLabel(
        tr("Continue in your web browser"), DSFont::system(13, QFont::DemiBold), DSColor::textPrimary(), content);
    auto *text = new DSTextLabel(tr("Sign in to your Microsoft account on the page that opened in your web browser. "
                                    "Kelvo continues as soon as the browser sends you back."),
        DSFont::system(12), DSColor::textSecondary(), content);
    text->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, content);
    QPushButton *again = buttons->addButton(tr("Open Browser Again"), QDialogButtonBox::ActionRole);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(6);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addSpacing(12);
    layout->addWidget(buttons);
    content->setFixedWidth(400);
    auto *dialog = new DSSheet(content, m_window);
    dialog->setWindowTitle(tr("Microsoft Sign-In"));
    connect(again, &QAbstractButton::clicked, this, [this] { m_signIn.reopenBrowser(); });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Any way of closing the note while the sign-in waits cancels it.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        dialog->deleteLater();
        // Still set only when update() did not start the closing. It is cleared before cancel(),
        // so a waitingChanged(false) raised from there finds no sheet to reject again.
        if (m_dialog == dialog) {
            m_dialog = nullptr;
            m_signIn.cancel();
        }
    });
    m_dialog = dialog;
    dialog->open();
}

} // namespace kelvo
