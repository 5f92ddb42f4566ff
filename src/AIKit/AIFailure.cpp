/*
 * Answers questions about a failure by looking at which of two types the variant holds. Text comes
 * from the held error itself, while advice is worked out here from the transfer code or the HTTP
 * status.
 */
#include "AIKit/AIFailure.h"

namespace kelvo {

std::optional<AIError> AIFailure::aiError() const
{
    if (const auto *error = std::get_if<AIError>(&m_failure))
        return *error;
    return std::nullopt;
}

std::optional<TransferError> AIFailure::transferError() const
{
    if (const auto *error = std::get_if<TransferError>(&m_failure))
        return *error;
    return std::nullopt;
}

bool AIFailure::isCancelled() const
{
    // get_if gives null when an AIError is held, so the && must test the pointer before using it.
    const auto *error = std::get_if<TransferError>(&m_failure);
    return error && error->isCancelled();
}

QString AIFailure::description() const
{
    if (const auto *error = std::get_if<AIError>(&m_failure))
        return error->errorDescription();
    // With only two alternatives, a failed get_if above means that std::get finds a TransferError
    // and does not throw.
    return std::get<TransferError>(m_failure).description;
}

QString AIFailure::advice() const
{
    if (const auto *transfer = std::get_if<TransferError>(&m_failure)) {
        if (transfer->isCancelled())
            return {};
        return tr("Check your internet connection, then try again.");
    }
    const AIError &error = std::get<AIError>(m_failure);
    // Only http errors carry a status worth testing; the other kinds hold 0.
    if (error.kind() != AIError::Kind::http)
        return {};
    const qint64 status = error.status();
    if (status == 401 || status == 403)
        return tr("Check the API key in Settings → Intelligence.");
    if (status == 429)
        return tr("The provider limits how much you can ask of it: wait a moment and try again, or check the "
                  "usage limits of your account.");
    if (status >= 500 && status <= 599)
        return tr("The AI provider is busy or has a problem: try again in a few minutes.");
    // Other statuses, such as 404, get no advice, and the description stands alone.
    return {};
}

QString AIFailure::descriptionWithAdvice() const
{
    // An empty hint must add no blank line, so the separator is joined only when advice exists.
    const QString hint = advice();
    return hint.isEmpty() ? description() : description() + QStringLiteral("\n\n") + hint;
}

} // namespace kelvo
