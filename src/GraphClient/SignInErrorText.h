#pragma once

#include <QString>
#include <optional>

namespace kelvo {

// A refusal of Microsoft's identity platform in words: what the OAuth error
// code ("invalid_request", "unauthorized_client", …) means, what to check
// (the application (client) ID, the redirect URI `redirectURI` in the app
// registration) and, on a line of its own, the first line of Microsoft's own
// description when there is one. Microsoft's AADSTS numbers for an unknown
// application and a redirect URI that is not registered are named outright.
QString signInErrorText(
    const QString &code, const std::optional<QString> &description, const QString &redirectURI);

} // namespace kelvo
