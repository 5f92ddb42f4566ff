/*
 * Stacks two header lines, a title and a location, both worked out from the path by static
 * functions that need no widget. The title is set once in the constructor, while the location
 * stays empty until setFolders() is first called and is worked out anew at each call.
 */
#include "KelvoViews/EditorScreens/FileEditorHeader.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "KelvoViews/EditorScreens/EditorHeaderLine.h"

#include <QFileInfo>
#include <QVBoxLayout>

namespace kelvo {

FileEditorHeader::FileEditorHeader(const QString &path, QWidget *parent)
    : QWidget(parent)
    , m_path(path)
    , m_title(new EditorHeaderLine({}, DSFont::title(), DSColor::textPrimary(), this))
    , m_location(new EditorHeaderLine(QStringLiteral("folder"), DSFont::caption(), DSColor::textMuted(), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 4);
    column->setSpacing(6);
    column->addWidget(m_title);
    column->addWidget(m_location);
    m_title->setText(title(path));
}

void FileEditorHeader::setFolders(const QList<LinkedFolder> &folders)
{
    m_location->setText(location(m_path, folders));
}

QString FileEditorHeader::titleText() const
{
    return m_title->text();
}

QString FileEditorHeader::locationText() const
{
    return m_location->text();
}

QString FileEditorHeader::title(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

QString FileEditorHeader::location(const QString &path, const QList<LinkedFolder> &folders)
{
    // QFileInfo only takes the path apart here; path() and fileName() do not read the disk.
    const QFileInfo file(path);
    // Only folders that hold the file below their root count: "/x/doc"
    // does not hold "/x/docs/a.md".
    const LinkedFolder *folder = containingFolder(folders, path);
    // A root that is the file itself has no folders between the two, so it is named by its parent
    // folder, as a file in no linked folder is.
    if (!folder || path == *folder->rootPath)
        return QFileInfo(file.path()).fileName();
    // For the root "/x/docs" and the file "/x/docs/a/b/c.md", the folder part "/x/docs/a/b" loses
    // its first 7 characters and leaves "/a/b"; the loops below trim that to "a/b".
    QString inside = file.path().mid(folder->rootPath->size());
    while (inside.startsWith(u'/'))
        inside.remove(0, 1);
    while (inside.endsWith(u'/'))
        inside.chop(1);
    // The file lies directly in the root, so no separator follows the name.
    if (inside.isEmpty())
        return folder->displayName;
    return folder->displayName + QStringLiteral(" › ") + inside.replace(u'/', QStringLiteral(" › "));
}

} // namespace kelvo
