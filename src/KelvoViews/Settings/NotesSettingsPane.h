#pragma once

#include "KelvoViews/ViewKit/ViewEnvironment.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;

namespace kelvo {

class DSFormSection;
class LinkedFolderSettingsRow;
class Notebook;
template<typename T>
class LiveQuery;

// The "Notes" pane: the notebook that receives new notes, and the linked
// folders with "Add Linked Folder…".
//
// The linked folders are listed with a LinkedFolderSettingsRow each, made
// again whenever the linked folders state's list changes.
//
// The picker offers "First notebook (automatic)" and the top-level notebooks
// by name, following the store; a stored id whose notebook is gone or
// nested selects no option and stays stored until the user picks one. A
// folder picked with "Add Linked Folder…" goes to the linked folders'
// linkFolder(), which ignores a folder that is linked already.
//
// The environment's objects must outlive the pane; main thread only.
class NotesSettingsPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesSettingsPane)

public:
    explicit NotesSettingsPane(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~NotesSettingsPane() override;

    QComboBox *notebookPicker() const { return m_notebookPicker; }
    QLabel *emptyFoldersText() const { return m_emptyText; }
    const QList<LinkedFolderSettingsRow *> &folderRows() const { return m_folderRows; }
    QPushButton *addFolderButton() const { return m_addButton; }
    // The folder picker while it is open.
    QFileDialog *folderPicker() const;

    void showFolderPicker();

private:
    void showNotebooks();
    void showFolders();

    ViewEnvironment m_environment;
    std::unique_ptr<LiveQuery<Notebook>> m_rootNotebooks;
    QComboBox *m_notebookPicker = nullptr;
    DSFormSection *m_foldersSection = nullptr;
    QLabel *m_emptyText = nullptr;
    QList<LinkedFolderSettingsRow *> m_folderRows;
    QPushButton *m_addButton = nullptr;
    QPointer<QFileDialog> m_folderPicker;
};

} // namespace kelvo
