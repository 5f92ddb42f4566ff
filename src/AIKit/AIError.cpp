/*
 * Builds the errors that carry details and turns each kind into text for the user. Provider
 * wording, where there is some, takes the place of the translated sentence.
 */
#include "AIKit/AIError.h"

namespace kelvo {

// Only this factory sets a status; the other kinds keep 0. The range is not checked here, so the
// caller decides what counts as an error.
AIError AIError::http(qint64 status, std::optional<QString> message)
{
    AIError error(Kind::http);
    error.m_status = status;
    error.m_message = std::move(message);
    return error;
}

AIError AIError::refused(std::optional<QString> message)
{
    AIError error(Kind::refused);
    error.m_message = std::move(message);
    return error;
}

QString AIError::errorDescription() const
{
    // There is no default label, so compilers that check enum switches can point out a new kind
    // without a text.
    switch (m_kind) {
    case Kind::http:
        if (m_message)
            return *m_message;
        // Without a message the number is all there is to show: status 500 ends in "(HTTP 500)."
        return tr("The AI provider returned an error (HTTP %1).").arg(m_status);
    case Kind::notConfigured:
        return tr("AI is not set up. Choose a provider and add an API key in Settings → Intelligence.");
    case Kind::invalidResponse:
        return tr("The AI provider returned an unexpected response.");
    case Kind::unparseableReply:
        return tr("The AI reply could not be understood. Please try again.");
    case Kind::cutOff:
        return tr("The AI reply was cut off because it reached its length limit. Try again with a shorter text.");
    case Kind::refused:
        if (m_message)
            return *m_message;
        return tr("The AI provider declined to answer this request.");
    }
    return {};
}

} // namespace kelvo
