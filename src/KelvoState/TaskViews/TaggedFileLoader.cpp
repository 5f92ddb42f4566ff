/*
 * Turns the current linked folder trees into plain copies, searches them on the global thread pool
 * and emits the outcome from the thread this object lives in. A counter links each search to its
 * answer, so only the latest one is emitted.
 */
#include "KelvoState/TaskViews/TaggedFileLoader.h"

#include "KelvoState/LinkedFolders/LinkedFoldersState.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>

namespace kelvo {

TaggedFileLoader::TaggedFileLoader(QString tag, LinkedFoldersState *linkedFolders, QObject *parent)
    : QObject(parent)
    , m_tag(std::move(tag))
    , m_linkedFolders(linkedFolders)
{ }

TaggedFileLoader::~TaggedFileLoader() = default;

void TaggedFileLoader::start()
{
    if (m_linkedFolders) {
        // A second start() adds no second connection, which would run two searches per tree
        // change; it still searches again.
        connect(m_linkedFolders, &LinkedFoldersState::treeVersionChanged, this, &TaggedFileLoader::loadLinkedFolders,
            Qt::UniqueConnection);
    }
    loadLinkedFolders();
}

void TaggedFileLoader::loadLinkedFolders()
{
    load(m_linkedFolders ? foldersOf(*m_linkedFolders) : QList<TaggedFile::Folder> {});
}

QList<TaggedFile::Folder> TaggedFileLoader::foldersOf(const LinkedFoldersState &linkedFolders)
{
    QList<TaggedFile::Folder> folders;
    for (const LinkedFolder &folder : linkedFolders.folders())
        folders.append({ folder.displayName, folder.rootPath.value_or(QString()), folder.items });
    return folders;
}

void TaggedFileLoader::load(const QList<TaggedFile::Folder> &folders)
{
    // Two quick loads take 1 and 2; when search 1 finishes, m_generation is 2 and nothing is
    // emitted.
    const int generation = ++m_generation;
    auto *watcher = new QFutureWatcher<QList<TaggedFile>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation == m_generation)
            Q_EMIT loaded(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(),
        [folders, tag = m_tag] { return TaggedFile::search(folders, tag); }));
}

} // namespace kelvo
