/*
 * Builds the same tree on each run for given counts, since names come from index arithmetic
 * instead of random numbers. Folders are made first, then files are dealt round them in turn.
 */
#include "FolderTreeGenerator.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace kelvo::bench {

namespace {

const QStringList &words()
{
    static const QStringList list { QStringLiteral("Plan"), QStringLiteral("meeting"),
        QStringLiteral("notes"), QStringLiteral("Weekly"), QStringLiteral("review"),
        QStringLiteral("Project"), QStringLiteral("ideas"), QStringLiteral("draft"), QStringLiteral("Budget"),
        QStringLiteral("travel"), QStringLiteral("reading"), QStringLiteral("Journal"),
        QStringLiteral("todo"), QStringLiteral("Recipe"), QStringLiteral("garden"), QStringLiteral("Design"),
        QStringLiteral("Q3"), QStringLiteral("roadmap"), QStringLiteral("Client"), QStringLiteral("Über"),
        QStringLiteral("café") };
    return list;
}

QString word(int n)
{
    return words().at(n % words().size());
}

} // namespace

int generateFolderTree(const QString &root, int folderCount, int fileCount)
{
    constexpr int topCount = 25;
    QStringList folders;
    for (int i = 0; i < folderCount; ++i) {
        // The parent's name depends on top alone, so subfolders land in existing top folders: i =
        // 30 gives top 5 and "garden 6/travel reading 30".
        const int top = i % topCount;
        QString folder = root + QStringLiteral("/%1 %2").arg(word(top * 7), QString::number(top + 1));
        // The trailing index keeps names unique although the words repeat.
        if (i >= topCount)
            folder += QStringLiteral("/%1 %2 %3").arg(word(i), word(i / 3), QString::number(i));
        QDir().mkpath(folder);
        folders.append(folder);
    }
    const QByteArray text
        = "# Note\n\nSome text with a [link](../other.md) and a list:\n\n- [ ] one\n- [x] two\n";
    for (int n = 0; n < fileCount; ++n) {
        // Needs at least one folder when fileCount is positive, as the remainder divides by the
        // list size.
        const QString &folder = folders.at(n % folders.size());
        QFile file(
            folder + QStringLiteral("/%1 %2 %3.md").arg(word(n * 5 + 3), word(n / 7), QString::number(n)));
        // Files 0 to n - 1 were already opened, so n is their count.
        if (!file.open(QIODevice::WriteOnly))
            return n;
        file.write(text);
    }
    return fileCount;
}

} // namespace kelvo::bench
