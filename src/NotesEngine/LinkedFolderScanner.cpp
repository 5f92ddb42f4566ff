/*
 * Reads a folder tree from the disk and finds unused names in a folder. scan() makes one Scan,
 * which resolves the root once and then calls folder() recursively; every level collects its
 * sub-folders and files apart, drops the sub-folders that came back empty, and sorts both groups
 * before joining them. uniqueURL() stands apart from this and probes the disk name by name.
 */
#include "NotesEngine/LinkedFolderScanner.h"

#include "FileAccessKit/DirectoryListing.h"
#include "FileAccessKit/FolderBoundary.h"
#include "PersistenceKit/NameCollation.h"
#include "PersistenceKit/SafeFileName.h"

#include <QFile>
#include <algorithm>
#include <sys/stat.h>

namespace kelvo::LinkedFolderScanner {

namespace {

using DirectoryListing::EntryType;

QString joined(const QString &folder, const QString &name)
{
    // A scan of "/" would otherwise give paths such as "//a.md".
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// The name of a Markdown file without its extension, or none for any other
// file name.
std::optional<QString> markdownName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The dot and "md" make 3 characters. The test for a missing dot is needed as well: with dot
    // at -1, the bare name "md" also gives 2 + 1 = 3 and would pass for a Markdown file.
    if (dot < 0 || fileName.size() - dot != 3)
        return std::nullopt;
    if (QStringView(fileName).sliced(dot + 1).compare(QLatin1String("md"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return fileName.left(dot);
}

class Scan
{
public:
    Scan(const QString &root, const QString &assetFolderName)
        : m_root(FolderBoundary::resolve(root, true).value_or(QString()))
        , m_assetFolderName(assetFolderName)
    { }

    QList<FolderItem> folder(const QString &path) const
    {
        QList<FolderItem> folders;
        QList<FolderItem> files;
        DirectoryListing::forEach(QFile::encodeName(path), [&](const char *encodedName, EntryType type) {
            if (DirectoryListing::isHidden(encodedName))
                return;
            const QString name = QFile::decodeName(encodedName);
            switch (type) {
            case EntryType::directory: {
                if (name.compare(m_assetFolderName, Qt::CaseInsensitive) == 0)
                    return;
                const QString childPath = joined(path, name);
                // The sub-folder is scanned before it is added, since only the result tells
                // whether Markdown files lie below it.
                QList<FolderItem> children = folder(childPath);
                if (!children.isEmpty())
                    folders.append({ childPath, FolderItem::Kind::folder, name, std::move(children) });
                return;
            }
            case EntryType::file:
            // A link to a directory arrives here too and is never descended into, so symbolic
            // links cannot send the recursion round in a circle.
            case EntryType::symlink:
                if (auto shown = markdownName(name)) {
                    const QString filePath = joined(path, name);
                    if (type == EntryType::file || isMarkdownLinkInside(filePath))
                        files.append({ filePath, FolderItem::Kind::markdown, *shown, {} });
                }
                return;
            case EntryType::other:
                return;
            }
        });
        sortByName(folders);
        sortByName(files);
        return folders + files;
    }

private:
    // A symbolic link shows as a Markdown file only when it leads to a file
    // inside the folder being scanned, so that nothing read or written
    // through the tree lies outside it.
    bool isMarkdownLinkInside(const QString &linkPath) const
    {
        struct stat info;
        // stat() follows the link, so a dangling one fails here, and one that leads to a directory
        // fails the S_ISREG test.
        if (m_root.isEmpty() || ::stat(QFile::encodeName(linkPath).constData(), &info) != 0
            || !S_ISREG(info.st_mode))
            return false;
        const auto target = FolderBoundary::resolve(linkPath, true);
        return target && FolderBoundary::contains(m_root, *target);
    }

    void sortByName(QList<FolderItem> &items) const
    {
        std::stable_sort(items.begin(), items.end(), [this](const FolderItem &a, const FolderItem &b) {
            return m_collator.compare(a.name, b.name) < 0;
        });
    }

    QString m_root; // canonical; empty when it cannot be resolved
    QString m_assetFolderName;
    QCollator m_collator = nameCollator();
};

bool isTaken(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

QList<FolderItem> scan(const QString &folderPath, const QString &assetFolderName)
{
    return Scan(folderPath, assetFolderName).folder(folderPath);
}

QString uniqueURL(const QString &folderPath, const QString &baseName, const QString &extension)
{
    const auto base = safePathComponent(baseName);
    // An empty extension asks for none and is accepted, but one that safePathComponent() rejects
    // makes the whole call give an empty path.
    const auto suffix = extension.isEmpty() ? std::optional(QString()) : safePathComponent(extension);
    if (!base || !suffix)
        return QString();
    const QString ending = suffix->isEmpty() ? QString() : QLatin1Char('.') + *suffix;
    for (qint64 n = 1;; ++n) {
        const QString name = n == 1 ? *base : *base + QLatin1Char(' ') + QString::number(n);
        const QString candidate = joined(folderPath, name + ending);
        if (!isTaken(candidate))
            return candidate;
    }
}

} // namespace kelvo::LinkedFolderScanner
