#pragma once

#include "AIKit/AIError.h"
#include "PersistenceKit/Result.h"

#include <QNetworkReply>
#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace kelvo {

// A failure of the transfer itself (no network, host not found, time-out,
// cancellation): the network layer's error code and its own description,
// passed on unchanged rather than wrapped in an AIError.
struct TransferError
{
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString description;

    bool isCancelled() const { return code == QNetworkReply::OperationCanceledError; }

    friend bool operator==(const TransferError &, const TransferError &) = default;
};

// Why an AI request ended without its result: an AIError the AI services
// detected, or a TransferError of the network layer. description() is the
// text the user is shown for either; advice() says what the user can do
// about it, where that is known.
class AIFailure
{
    Q_DECLARE_TR_FUNCTIONS(AIFailure)

public:
    AIFailure(AIError error)
        : m_failure(std::move(error))
    { }
    AIFailure(TransferError error)
        : m_failure(std::move(error))
    { }

    // The AI error, or none for a transfer failure.
    std::optional<AIError> aiError() const;
    std::optional<TransferError> transferError() const;
    // True when the caller cancelled the request (a stale or cancelled request
    // shows nothing to the user).
    bool isCancelled() const;

    QString description() const;
    // What to do about the failure: check the connection (the request did not
    // get through), the API key (the provider refused it), or wait (the
    // provider is busy or limits requests). Empty where the description says
    // all there is (a reply that could not be read, a refusal, a cancel).
    QString advice() const;
    // The description, and the advice under it when there is one.
    QString descriptionWithAdvice() const;

    friend bool operator==(const AIFailure &, const AIFailure &) = default;

private:
    std::variant<AIError, TransferError> m_failure;
};

// The value of an AI request, or the failure that prevented it.
template<typename T>
class AIResult : public Result<T, AIFailure>
{
public:
    using Result<T, AIFailure>::Result;
    AIResult(AIError error)
        : Result<T, AIFailure>(AIFailure(std::move(error)))
    { }
    AIResult(TransferError error)
        : Result<T, AIFailure>(AIFailure(std::move(error)))
    { }

    const AIFailure &failure() const { return this->error(); }
};

} // namespace kelvo
