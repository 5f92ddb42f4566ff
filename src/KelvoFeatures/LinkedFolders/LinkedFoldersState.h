#pragma once

#include <QObject>
#include <QUrl>
#include <functional>

namespace kelvo {

class ModelContext;

// The folders of Markdown files the user linked, with their trees and
// watchers.
//
// Not built yet: start-up already creates this object in its place, calls
// loadFolders() and installs the callbacks below, but the object holds no
// folders, loadFolders() and linkFolder() do nothing, and onChange is never
// called. The linked-folders work fills this class in; the members start-up
// uses keep their meaning:
// - loadFolders(): fetch the linked-folder records and activate each
//   (resolve, scan, watch); failures are handled per folder.
// - linkFolder(url): link a folder the user picked (nothing when it is linked
//   already), then call onChange.
// - onChange: called whenever a linked folder or its tree changes.
//
// Created once at start-up with the store's main context, which must outlive
// it; main thread only.
class LinkedFoldersState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkedFoldersState)

public:
    using ChangeHandler = std::function<void()>;

    explicit LinkedFoldersState(ModelContext &context, QObject *parent = nullptr);
    ~LinkedFoldersState() override;

    ModelContext &context() const { return m_context; }

    void loadFolders();
    void linkFolder(const QUrl &folder);

    const ChangeHandler &onChange() const { return m_onChange; }
    void setOnChange(ChangeHandler handler) { m_onChange = std::move(handler); }

private:
    ModelContext &m_context;
    ChangeHandler m_onChange;
};

} // namespace kelvo
