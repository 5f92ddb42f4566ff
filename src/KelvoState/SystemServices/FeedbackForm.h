#pragma once

#include <QObject>
#include <QString>

namespace kelvo {

class FeedbackClient;

// What the feedback pane holds while the user writes: the message, the
// optional reply address and the state of the last send. Nothing is stored:
// the form is made with its pane and gone with it.
//
// States: idle → sending (send()) → sent or failed; sent or failed → idle as
// soon as the message changes to a text that is not empty. A send that is
// under way when the form goes away runs to its end and reports nothing.
//
// Main thread only; the client must outlive the sends.
class FeedbackForm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedbackForm)

public:
    enum class SendState { failed, idle, sending, sent };
    Q_ENUM(SendState)

    explicit FeedbackForm(FeedbackClient &client, QObject *parent = nullptr);
    ~FeedbackForm() override;

    const QString &message() const { return m_message; }
    void setMessage(const QString &message);
    const QString &email() const { return m_email; }
    void setEmail(const QString &email);

    SendState state() const { return m_state; }
    // The error's text while the state is failed; empty otherwise.
    const QString &failureText() const { return m_failureText; }

    // Not while sending, and only with a message that is more than white
    // space and line breaks.
    bool canSend() const;
    // "Sending…" while sending, else "Send Feedback".
    QString sendButtonTitle() const;

    // Sends the message without white space and line breaks at its ends and
    // the address without spaces and tabs at its ends (its line breaks stay);
    // the fields keep their texts until the send succeeds, which empties the
    // message. Does nothing when canSend() is false.
    void send();

Q_SIGNALS:
    void messageChanged();
    void stateChanged();

private:
    void setState(SendState state, const QString &failureText = QString());

    FeedbackClient &m_client;
    QString m_message;
    QString m_email;
    SendState m_state = SendState::idle;
    QString m_failureText;
};

} // namespace kelvo
