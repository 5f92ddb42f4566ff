#pragma once

#include <QCoreApplication>
#include <QString>
#include <optional>

namespace kelvo {

// A failure that the AI services detect themselves, with the text the user is
// shown for it (errorDescription()). Failures of the transfer (no network, a
// time-out, cancellation) are not AIErrors: they travel as TransferError and
// show the network layer's own description (see AIFailure).
//
// Equality: the same case; two http errors also need equal status codes and
// equal messages (both absent, or the same text).
class AIError
{
    Q_DECLARE_TR_FUNCTIONS(AIError)

public:
    enum class Kind {
        http, // the provider answered with a status outside 200 to 299
        notConfigured, // no provider chosen or no key stored
        invalidResponse, // not an HTTP answer, or a 2xx reply that was unreadable or held no text
        unparseableReply, // the reply text did not yield the record the feature expects
        cutOff, // the reply stopped at the output-token limit: what came is incomplete
        refused, // the model declined to answer (its own words, when it gave them)
    };

    // `message` is the provider's own error message, shown unchanged.
    static AIError http(qint64 status, std::optional<QString> message = std::nullopt);
    static AIError notConfigured() { return AIError(Kind::notConfigured); }
    static AIError invalidResponse() { return AIError(Kind::invalidResponse); }
    static AIError unparseableReply() { return AIError(Kind::unparseableReply); }
    static AIError cutOff() { return AIError(Kind::cutOff); }
    // `message` is the provider's refusal text, shown unchanged.
    static AIError refused(std::optional<QString> message = std::nullopt);

    Kind kind() const { return m_kind; }
    // The HTTP status of an http error; 0 for the other cases.
    qint64 status() const { return m_status; }
    // The provider's message of an http error or a refusal, if it sent one.
    const std::optional<QString> &message() const { return m_message; }

    // The user-facing text of the error.
    QString errorDescription() const;

    friend bool operator==(const AIError &, const AIError &) = default;

private:
    explicit AIError(Kind kind)
        : m_kind(kind)
    { }

    Kind m_kind;
    qint64 m_status = 0;
    std::optional<QString> m_message;
};

} // namespace kelvo
