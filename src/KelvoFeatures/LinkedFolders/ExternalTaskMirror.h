#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

namespace kelvo {

class LinkedFoldersState;
class ModelContext;

// Keeps tasks and the task lines of linked Markdown files in step.
//
// Not built yet: start-up already creates this object in its place, hands it
// the linked folders, installs onChange and calls scheduleSync(), but no pass
// runs and onChange is never called. The linked-folders work fills this class
// in; the members start-up uses keep their meaning:
// - linkedFolders: the folders whose files are scanned, held weakly.
// - scheduleSync(): cancel a pending pass and run one 0.4 s later.
// - onChange: called after a pass or a written task line.
//
// Created once at start-up with the store's main context, which must outlive
// it; main thread only.
class ExternalTaskMirror final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExternalTaskMirror)

public:
    using ChangeHandler = std::function<void()>;

    explicit ExternalTaskMirror(ModelContext &context, QObject *parent = nullptr);
    ~ExternalTaskMirror() override;

    ModelContext &context() const { return m_context; }

    LinkedFoldersState *linkedFolders() const { return m_linkedFolders; }
    void setLinkedFolders(LinkedFoldersState *folders) { m_linkedFolders = folders; }

    void scheduleSync();

    const ChangeHandler &onChange() const { return m_onChange; }
    void setOnChange(ChangeHandler handler) { m_onChange = std::move(handler); }

private:
    ModelContext &m_context;
    QPointer<LinkedFoldersState> m_linkedFolders;
    ChangeHandler m_onChange;
};

} // namespace kelvo
