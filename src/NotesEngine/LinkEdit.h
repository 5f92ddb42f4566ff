#pragma once

#include <QString>
#include <QUrl>

namespace kelvo {

// The rewritten text of one Markdown file whose links point at an item that
// is about to move. The user reviews these before they are written.
struct LinkEdit
{
    QString filePath; // the file to rewrite, at its place before the move
    int occurrences = 0; // links rewritten in it, at least 1
    QString newContent; // the file's whole text with those links rewritten

    const QString &id() const { return filePath; }
    QUrl fileURL() const { return QUrl::fromLocalFile(filePath); }

    friend bool operator==(const LinkEdit &, const LinkEdit &) = default;
};

} // namespace kelvo
