#pragma once

// What every fuzz target shares: reporting a broken invariant so that the
// input can be read from the report, and the Qt application the parsers
// need, made once per process.

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace kelvo::fuzz {

// Control characters and everything beyond ASCII as escapes: the report
// shows exactly which code units differ, and a NUL does not cut it short.
inline QString shown(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\n' || (c.unicode() >= 0x20 && c.unicode() < 0x7F))
            result += c;
        else
            result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return result;
}

[[noreturn]] inline void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, qUtf8Printable(shown(detail)));
    std::abort();
}

inline void check(bool condition, const char *what, const QString &detail = QString())
{
    if (!condition)
        fail(what, detail);
}

inline void check(bool condition, const char *what, const QByteArray &detail)
{
    if (!condition)
        fail(what, QString::fromUtf8(detail));
}

// The application object of the given kind for the rest of the process;
// libFuzzer's arguments are not Qt's.
template <typename Application>
void startApplication(char **argv)
{
    static int argc = 1;
    static char *arguments[] = { argv[0], nullptr };
    static Application application(argc, arguments);
}

} // namespace kelvo::fuzz
