#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace kelvo::test {

// A folder on disk made from a compact description, for scanner and link
// tests: "a/b/" is a folder, "a/x.md" a file (with the given text, else
// empty), "link -> target" a symbolic link (target relative to the link's
// folder, or absolute).
class FolderFixture
{
public:
    FolderFixture() { QVERIFY(m_dir.isValid()); }

    // The root of the tree (canonical, so that paths compare as the scanner
    // gives them).
    QString root() const { return QFileInfo(m_dir.path()).canonicalFilePath() + QStringLiteral("/Linked"); }
    QString path(const QString &relative) const
    {
        return relative.isEmpty() ? root() : root() + QLatin1Char('/') + relative;
    }
    // A place beside the root, outside it.
    QString outside(const QString &relative) const
    {
        return QFileInfo(m_dir.path()).canonicalFilePath() + QLatin1Char('/') + relative;
    }

    void add(const QStringList &entries, const QMap<QString, QString> &texts = {}) const
    {
        QVERIFY(QDir().mkpath(root()));
        for (const QString &entry : entries) {
            const qsizetype arrow = entry.indexOf(QLatin1String(" -> "));
            if (arrow >= 0) {
                const QString link = path(entry.left(arrow));
                QVERIFY(QDir().mkpath(QFileInfo(link).path()));
                QVERIFY(::symlink(QFile::encodeName(entry.mid(arrow + 4)).constData(),
                            QFile::encodeName(link).constData())
                    == 0);
            } else if (entry.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(path(entry)));
            } else {
                QVERIFY(QDir().mkpath(QFileInfo(path(entry)).path()));
                QFile file(path(entry));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(texts.value(entry).toUtf8());
            }
        }
    }

    QString text(const QString &relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
};

} // namespace kelvo::test
