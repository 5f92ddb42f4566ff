#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace kelvo {

// One node of a linked folder's tree: a folder that holds Markdown files
// somewhere below it, or a Markdown file. A value; all fields are fixed when
// the scanner makes it. Its identity is its path.
struct FolderItem
{
    enum class Kind {
        folder,
        markdown,
    };

    QString path; // absolute path of the folder or file on disk
    Kind kind = Kind::markdown;
    // A folder's last path component; a Markdown file's without its
    // extension ("Weekly plan.md" gives "Weekly plan", "a.b.md" "a.b").
    QString name;
    QList<FolderItem> children; // in display order; empty for a file

    const QString &id() const { return path; }
    QUrl url() const { return QUrl::fromLocalFile(path); }

    friend bool operator==(const FolderItem &, const FolderItem &) = default;
};

// Path, kind, name, then the number of children and each child in order.
size_t qHash(const FolderItem &item, size_t seed = 0) noexcept;

} // namespace kelvo
