#pragma once

#include <QLoggingCategory>

// The program's loggers of failures the user cannot act on. Every message is
// written at critical level (qCCritical) as a fixed text with the failing
// error or path as its argument. Never log a secret through them.
//
//   kelvo::storeLog        "store"         the object store, workspace saves
//   kelvo::syncLog         "sync"          Microsoft To Do sync writes
//   kelvo::filesLog        "files"         linked folders, library export
//   kelvo::graphTokensLog  "graph-tokens"  the Microsoft token store
//   kelvo::settingsLog     "settings"      the user-defaults file
namespace kelvo {
Q_DECLARE_LOGGING_CATEGORY(storeLog)
Q_DECLARE_LOGGING_CATEGORY(syncLog)
Q_DECLARE_LOGGING_CATEGORY(filesLog)
Q_DECLARE_LOGGING_CATEGORY(graphTokensLog)
Q_DECLARE_LOGGING_CATEGORY(settingsLog)
} // namespace kelvo
