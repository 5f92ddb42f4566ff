#pragma once

#include "KelvoState/TaskViews/TaggedFile.h"

#include <QObject>
#include <QPointer>

namespace kelvo {

class LinkedFoldersState;

// Runs the search of a tag's files in the linked folders off the main thread
// and hands the result back on it. Each load() starts a new search; when an
// older one finishes later, its result is dropped, so the last result
// delivered is always that of the newest folder trees.
//
// With linked folders given, load() runs once at start() and again whenever
// their trees change (treeVersion); without, the search runs over no folders
// and finds nothing. Ending the loader drops a running search's result (the
// search itself works on copies and ends by itself). Main thread only.
class TaggedFileLoader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaggedFileLoader)

public:
    TaggedFileLoader(QString tag, LinkedFoldersState *linkedFolders, QObject *parent = nullptr);
    ~TaggedFileLoader() override;

    const QString &tag() const { return m_tag; }
    // Searches the linked folders now and after every change of their trees.
    void start();
    // Searches `folders` (copied) for the tag.
    void load(const QList<TaggedFile::Folder> &folders);
    // The linked folders as the search takes them, in their order.
    static QList<TaggedFile::Folder> foldersOf(const LinkedFoldersState &linkedFolders);

    // Searches started so far.
    int generation() const { return m_generation; }

Q_SIGNALS:
    // The result of the newest search.
    void loaded(const QList<kelvo::TaggedFile> &files);

private:
    void loadLinkedFolders();

    QString m_tag;
    QPointer<LinkedFoldersState> m_linkedFolders;
    int m_generation = 0;
};

} // namespace kelvo
