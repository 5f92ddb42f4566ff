#pragma once

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>

// Expected dumps of fixture notes live in the test data folder. After a
// deliberate change, run the test with KELVO_REGENERATE_DUMPS=1 to rewrite
// them, then review the difference with git before committing.
namespace kelvo::testing {

inline QString readFixture(const QString &name)
{
    QFile file(QStringLiteral(KELVO_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Shows the characters of a line that would not be visible in a dump.
inline QString visible(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(u'\r', QStringLiteral("\\r"));
    text.replace(u'\t', QStringLiteral("\\t"));
    return text;
}

// Empty when `actual` equals the checked-in dump `name`, else a message naming
// the first line that differs.
inline QString compareWithDump(const QString &actual, const QString &name)
{
    const QString path = QStringLiteral(KELVO_TEST_DATA_DIR "/") + name;
    if (qEnvironmentVariableIntValue("KELVO_REGENERATE_DUMPS") == 1) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("cannot write %1").arg(path);
        file.write(actual.toUtf8());
        qInfo("regenerated %s", qPrintable(path));
        return {};
    }
    const QString expected = readFixture(name);
    if (expected == actual)
        return {};
    const QStringList want = expected.split(u'\n');
    const QStringList got = actual.split(u'\n');
    for (qsizetype i = 0; i < std::max(want.size(), got.size()); ++i) {
        const QString a = i < got.size() ? got[i] : QStringLiteral("<missing>");
        const QString e = i < want.size() ? want[i] : QStringLiteral("<missing>");
        if (a != e) {
            return QStringLiteral("%1 differs at line %2\n  expected: %3\n  actual:   %4\n"
                                  "(run with KELVO_REGENERATE_DUMPS=1 after a deliberate change)")
                .arg(name)
                .arg(i + 1)
                .arg(e, a);
        }
    }
    return QStringLiteral("%1 differs").arg(name);
}

} // namespace kelvo::testing
