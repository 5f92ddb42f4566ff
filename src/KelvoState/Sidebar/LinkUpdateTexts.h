#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace kelvo {

// The texts of the question asked before a linked Markdown file that other
// files link to is moved.
class LinkUpdateTexts
{
    Q_DECLARE_TR_FUNCTIONS(kelvo::LinkUpdateTexts)

public:
    // "Update links in 1 file?", "Update links in 3 files?".
    static QString title(qsizetype fileCount);
    // "Links pointing at “c.md” exist in: a.md, b.md", with the file names
    // of at most six linking files and " …" after them when there are more.
    // Paths are reduced to their last component.
    static QString message(const QString &sourcePath, const QStringList &linkingFilePaths);

    static constexpr qsizetype listedFiles = 6;
};

} // namespace kelvo
