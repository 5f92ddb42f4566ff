#pragma once

#include "GraphClient/GraphConfiguration.h"
#include "GraphClient/GraphResult.h"
#include "GraphClient/GraphTokens.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

class QNetworkAccessManager;

namespace kelvo {

// The fields of a token request, in the order they are sent.
using TokenForm = QList<std::pair<QString, QString>>;

// "name=value" for each field: the name as it is, the value percent-encoded
// (RFC 3986: letters, digits and "-._~" stay, everything else, a blank
// included, becomes %XX of its UTF-8 bytes).
QStringList formURLEncoded(const TokenForm &form);

// Posts `form` to the configuration's token endpoint (a public client: no
// secret, no Authorization header). A status outside 200–299 gives
// GraphError::http from the body; a 2xx body that is no token reply gives
// GraphError::decoding. `network` must outlive the call.
QCoro::Task<GraphResult<TokenResponse>> requestTokens(
    QNetworkAccessManager *network, GraphConfiguration configuration, TokenForm form);

} // namespace kelvo
