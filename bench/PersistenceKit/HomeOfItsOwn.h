#pragma once

// A home of its own for a benchmark that starts the whole program: the
// user's folders (home, XDG config, data, cache, state and runtime) point
// into a temporary folder for the life of the benchmark and of the processes
// it starts, so that no run reads, locks or writes the user's own settings,
// store or caches. Called first in main(), before the application object.
// A process started by one that made such a home keeps that home (so that
// caches made by its first child serve the next ones).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace kelvo::bench {

inline void useHomeOfItsOwn()
{
    constexpr const char *marker = "KELVO_BENCH_HOME";
    if (qEnvironmentVariableIsSet(marker))
        return;
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kelvo-bench-home-XXXXXX"));
    if (!home.isValid())
        qFatal("Cannot make a home for the benchmark");
    const auto point = [](const char *variable, const QString &path) {
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    };
    point("HOME", home.path());
    point("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")));
    point("XDG_DATA_HOME", home.filePath(QStringLiteral("data")));
    point("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")));
    point("XDG_STATE_HOME", home.filePath(QStringLiteral("state")));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    point("XDG_RUNTIME_DIR", runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv(marker, QFile::encodeName(home.path()));
}

} // namespace kelvo::bench
