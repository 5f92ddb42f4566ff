#pragma once

#include <QObject>
#include <QPointer>

namespace kelvo {

class LinkedFoldersState;
class ModelContext;

// The owner of the full-text search index of tasks, notes and linked files.
//
// Not built yet: start-up already creates this object in its place, hands it
// the linked folders and points every change callback at scheduleRebuild(),
// but there is no index: scheduleRebuild() does nothing. The search work fills
// this class in; the members start-up uses keep their meaning:
// - linkedFolders: the folders whose Markdown files are indexed, held weakly.
// - scheduleRebuild(): cancel a pending rebuild and rebuild the index from
//   tasks, notes and linked files 2 s later.
//
// Created once at start-up with the store's main context, which must outlive
// it; main thread only.
class SearchModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchModel)

public:
    explicit SearchModel(ModelContext &context, QObject *parent = nullptr);
    ~SearchModel() override;

    ModelContext &context() const { return m_context; }

    LinkedFoldersState *linkedFolders() const { return m_linkedFolders; }
    void setLinkedFolders(LinkedFoldersState *folders) { m_linkedFolders = folders; }

    void scheduleRebuild();

private:
    ModelContext &m_context;
    QPointer<LinkedFoldersState> m_linkedFolders;
};

} // namespace kelvo
