#pragma once

#include "NotesEngine/LinkedFolder.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace kelvo {

class DSAlert;
class DSSymbolView;
class ElidedLabel;
class LinkedFoldersState;

// One linked folder in the Notes settings: where it is and what it holds,
// "Reindex", "Remove", the Git indicator switch and the asset folder name.
// However long the folder's path, every control stays in a row as narrow as
// the settings pane: the path is shortened in the middle (the whole of it is
// the label's tooltip and accessible name), and the texts beside the
// controls wrap.
// It changes nothing itself: every action is an operation of the linked
// folders state. "Remove" asks first with the state's unlink confirmation
// (tasks bound to task lines in the folder's files go to the Trash).
//
// The row shows a copy of the folder; the pane makes the rows again when
// the state's folders change. The state must outlive the row; main thread
// only.
class LinkedFolderSettingsRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkedFolderSettingsRow)

public:
    // The two names an asset folder may have, in the picker's order.
    static const QStringList &assetFolderNames();

    // The root's path with a leading home folder written "~" ("/home/ann"
    // and "/home/ann/Notes" give "~" and "~/Notes", "/home/anna/x" stays);
    // the display name for a folder that can't be found.
    static QString displayPath(const LinkedFolder &folder, const QString &homePath);
    // "Git repository · 12 .md files", "12 .md files", or "Folder can't be
    // found — relink or remove it".
    static QString statusLine(const LinkedFolder &folder);
    // The Markdown files at every depth of the tree.
    static int markdownFileCount(const QList<FolderItem> &items);

    LinkedFolderSettingsRow(LinkedFoldersState &state, LinkedFolder folder, QWidget *parent = nullptr);
    ~LinkedFolderSettingsRow() override;

    const LinkedFolder &folder() const { return m_folder; }
    ElidedLabel *pathLabel() const { return m_path; }
    QLabel *statusLabel() const { return m_status; }
    QPushButton *reindexButton() const { return m_reindex; }
    QPushButton *removeButton() const { return m_remove; }
    QCheckBox *gitToggle() const { return m_git; }
    QComboBox *assetFolderPicker() const { return m_assetFolder; }
    // The removal's confirmation while it is open.
    DSAlert *confirmation() const;

    // Asks, then unlinks the folder.
    void confirmRemoval();

private:
    LinkedFoldersState &m_state;
    LinkedFolder m_folder;
    DSSymbolView *m_icon = nullptr;
    ElidedLabel *m_path = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_reindex = nullptr;
    QPushButton *m_remove = nullptr;
    QCheckBox *m_git = nullptr;
    QComboBox *m_assetFolder = nullptr;
    QPointer<DSAlert> m_confirmation;
};

} // namespace kelvo
