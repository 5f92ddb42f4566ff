/*
 * Holds the text of a feedback report while it is written and moves the form through its send
 * states. send() passes trimmed copies to the client and returns at once; the outcome arrives
 * later in a callback that sets the final state. State changes go through setState(), which keeps
 * the state and the failure text in step.
 */
#include "KelvoState/SystemServices/FeedbackForm.h"

#include "KelvoState/SystemServices/FeedbackClient.h"
#include "MarkdownEditor/core/CharacterClasses.h"

#include <QCoroTask>
#include <QPointer>

namespace kelvo {

FeedbackForm::FeedbackForm(FeedbackClient &client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{ }

FeedbackForm::~FeedbackForm() = default;

void FeedbackForm::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
    // Typing again takes the last send's outcome away; emptying the field
    // (as a successful send does) leaves it.
    if (!m_message.isEmpty() && m_state != SendState::sending)
        setState(SendState::idle);
}

void FeedbackForm::setEmail(const QString &email)
{
    m_email = email;
}

bool FeedbackForm::canSend() const
{
    return m_state != SendState::sending && !m_message.trimmed().isEmpty();
}

QString FeedbackForm::sendButtonTitle() const
{
    return m_state == SendState::sending ? tr("Sending…") : tr("Send Feedback");
}

void FeedbackForm::setState(SendState state, const QString &failureText)
{
    if (m_state == state && m_failureText == failureText)
        return;
    m_state = state;
    // Callers that give no text pass an empty one, so leaving the failed state also clears the old
    // error.
    m_failureText = failureText;
    Q_EMIT stateChanged();
}

void FeedbackForm::send()
{
    if (!canSend())
        return;
    const QString message = m_message.trimmed();
    // Set before the client is called, so that canSend() refuses a second send() while this one
    // runs.
    setState(SendState::sending);
    const QString email = chars::trimmedBlanksAndTabs(m_email).toString();
    QCoro::connect(m_client.send(message, email), this, [this](const std::optional<FeedbackError> &error) {
        if (error) {
            setState(SendState::failed, error->description());
        } else {
            // Emptied while the state is still sending, so setMessage() does not set idle in
            // between; the state goes straight to sent.
            setMessage(QString());
            setState(SendState::sent);
        }
    });
}

} // namespace kelvo
