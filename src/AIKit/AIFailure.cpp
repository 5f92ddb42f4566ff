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
    const auto *error = std::get_if<TransferError>(&m_failure);
    return error && error->isCancelled();
}

QString AIFailure::description() const
{
    if (const auto *error = std::get_if<AIError>(&m_failure))
        return error->errorDescription();
    return std::get<TransferError>(m_failure).description;
}

} // namespace kelvo
