#include "PersistenceKit/Logging.h"

namespace kelvo {
// Only critical messages are enabled by default; the categories exist to
// record failures, not to trace.
Q_LOGGING_CATEGORY(storeLog, "store", QtCriticalMsg)
Q_LOGGING_CATEGORY(syncLog, "sync", QtCriticalMsg)
Q_LOGGING_CATEGORY(filesLog, "files", QtCriticalMsg)
Q_LOGGING_CATEGORY(graphTokensLog, "graph-tokens", QtCriticalMsg)
Q_LOGGING_CATEGORY(settingsLog, "settings", QtCriticalMsg)
} // namespace kelvo
