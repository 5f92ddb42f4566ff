/*
 * Shows one file in an editor, or an empty state when it cannot be opened, and watches for changes
 * made on disk by others. present() and clearContent() build and remove the page around the
 * workspace's document. m_diskText remembers the disk text last seen or saved; whenever the folder
 * tree changes, checkDiskVersion() compares it with the file and then ignores the change, reloads,
 * or asks the user. The editor must be deleted before its document goes, which fixes the order of
 * steps in a reload.
 */
#include "KelvoFeatures/EditorScreens/FileEditorScreen.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "FileAccessKit/CoordinatedFile.h"
#include "KelvoFeatures/EditorScreens/DrawingSheetHost.h"
#include "KelvoFeatures/EditorScreens/EmptyStateView.h"
#include "KelvoFeatures/EditorScreens/FileEditorHeader.h"
#include "KelvoFeatures/EditorScreens/PageEditor.h"
#include "KelvoFeatures/LinkedFolders/LinkedFoldersState.h"
#include "KelvoFeatures/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {

namespace {
constexpr int sidePadding = 32;
} // namespace

FileEditorScreen::FileEditorScreen(
    const QString &path, WorkspaceState &workspace, LinkedFoldersState *linkedFolders, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_linkedFolders(linkedFolders)
    , m_path(path)
{
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(sidePadding, 0, sidePadding, 0);
    m_content->setSpacing(0);
    m_drawingHost = new DrawingSheetHost(workspace, this);

    connect(&workspace, &WorkspaceState::documentChanged, this, &FileEditorScreen::documentReplaced);
    if (linkedFolders) {
        connect(linkedFolders, &LinkedFoldersState::treeVersionChanged, this, &FileEditorScreen::checkDiskVersion);
        connect(linkedFolders, &LinkedFoldersState::foldersChanged, this, [this] {
            // There is no header while the empty state is shown.
            if (m_header && m_linkedFolders)
                m_header->setFolders(m_linkedFolders->folders());
        });
    }
    present(workspace.openFile(path));
}

FileEditorScreen::~FileEditorScreen() = default;

// Removes whatever is shown and tells whether the keyboard focus was inside the editor. This has
// to be asked before the delete, as the answer is lost with the widget.
bool FileEditorScreen::clearContent()
{
    const bool hadFocus = m_editor && m_editor->isAncestorOf(QApplication::focusWidget());
    delete m_editor;
    m_editor = nullptr;
    delete m_header;
    m_header = nullptr;
    delete m_failed;
    m_failed = nullptr;
    // Ends the unsaved-changes connection made in present(); without this, presenting the same
    // document again would connect it twice.
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = nullptr;
    return hadFocus;
}

void FileEditorScreen::present(MarkdownDocument *document, bool focus)
{
    // After reloadFromDisk() nothing is left to clear here, which is why the focus is handed in as
    // a parameter and not taken from this call.
    clearContent();
    m_document = document;

    if (!document) {
        m_failed = new EmptyStateView(QStringLiteral("doc.questionmark"), tr("Couldn't open file"),
            tr("The file may have been moved or deleted."), this);
        m_content->addWidget(m_failed, 1);
        return;
    }

    // A document that was open already may hold edits the disk lacks; the
    // disk's text is then what was saved last.
    m_diskText = document->text();
    if (document->hasUnsavedChanges()) {
        if (const std::optional<QString> disk = readDisk())
            m_diskText = *disk;
    }
    // A save that succeeded puts the document's text on disk.
    connect(document, &MarkdownDocument::hasUnsavedChangesChanged, this, [this](bool unsaved) {
        if (!unsaved && m_document)
            m_diskText = m_document->text();
    });

    m_header = new FileEditorHeader(m_path, this);
    m_header->setFolders(m_linkedFolders ? m_linkedFolders->folders() : QList<LinkedFolder>());
    m_content->addWidget(m_header);
    m_editor = makePageEditor(m_workspace, document, {}, this);
    m_content->addWidget(m_editor, 1);
    if (focus)
        m_editor->setFocus();
}

void FileEditorScreen::documentReplaced()
{
    // During a reload m_document is already null, so a change signalled by the workspace is
    // ignored here and reloadFromDisk() presents the new document itself.
    if (!m_document || m_workspace.document() == m_document)
        return;
    // The workspace closed the file (moved or trashed, or another note or
    // file opened): the editor must go before the document does.
    present(nullptr);
}

// None when no linked folder contains the file, when that folder has no root path, or when reading
// fails. Callers take none as "unknown", not as an empty file.
std::optional<QString> FileEditorScreen::readDisk() const
{
    const LinkedFolder *folder = m_linkedFolders ? m_linkedFolders->containingFolder(m_path) : nullptr;
    if (!folder || !folder->rootPath)
        return std::nullopt;
    CoordinatedFile::Options options;
    options.within = *folder->rootPath;
    FileResult<CoordinatedFile::FileText> read = CoordinatedFile::read(m_path, options);
    if (!read)
        return std::nullopt;
    return read->text;
}

// Example: last seen "A", editor "AB" unsaved, disk now "C". The disk differs from both, so the
// user is asked and "C" becomes the last seen text. A further check that finds "C" stays quiet;
// "D" would ask again.
void FileEditorScreen::checkDiskVersion()
{
    // One question at a time: while the alert is open, further changes are not examined.
    if (!m_document || m_alert)
        return;
    const std::optional<QString> disk = readDisk();
    // Unreadable for now (moved, removed, no access): the editor keeps its
    // document.
    if (!disk || *disk == m_diskText)
        return;
    // The disk already has what the editor shows, so the text is only noted and the editor keeps
    // its cursor and widgets.
    if (*disk == m_document->text()) {
        m_diskText = *disk;
        return;
    }
    // Nothing typed would be lost, so the reload happens without asking.
    if (!m_document->hasUnsavedChanges()) {
        reloadFromDisk();
        return;
    }

    // Asked once per outside change: until the next one the disk's text
    // counts as seen, whatever the answer.
    m_diskText = *disk;
    const QString title = tr("File changed on disk");
    auto *alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("diskConflict"));
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(tr("This file was modified outside Kelvo while you had unsaved edits."));
    QPushButton *reload = alert->addButton(tr("Reload from Disk"), QMessageBox::DestructiveRole);
    QPushButton *keep = alert->addButton(tr("Keep My Version"), QMessageBox::AcceptRole);
    // Return picks the choice that keeps the user's edits.
    alert->setDefaultButton(keep);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    connect(alert, &QMessageBox::buttonClicked, this, [this, reload, keep](QAbstractButton *button) {
        if (button == reload)
            reloadFromDisk();
        else if (button == keep)
            keepMyVersion();
    });
    m_alert = alert;
    // open() returns at once; the answer arrives later through buttonClicked.
    alert->open();
}

void FileEditorScreen::reloadFromDisk()
{
    // The editor goes first: the workspace drops the document it shows
    // (without saving) and reads the file again; when another file is open
    // instead, this one is opened.
    const bool focus = clearContent();
    // Either call may give no document, for instance when the file is gone; present() then shows
    // the empty state.
    MarkdownDocument *document = m_workspace.openFilePath() == m_path ? m_workspace.reloadOpenFile()
                                                                     : m_workspace.openFile(m_path);
    present(document, focus);
}

void FileEditorScreen::keepMyVersion()
{
    // The document may have been closed while the alert was waiting for its answer.
    if (!m_document)
        return;
    // Overwrites the outside change. If the save fails, the edits stay in the editor and
    // m_diskText stays the outside text.
    if (const std::optional<DocumentError> error = m_document->save()) {
        m_workspace.setLastErrorMessage(tr("Your version couldn't be written. %1").arg(error->message));
        return;
    }
    m_diskText = m_document->text();
}

void FileEditorScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The colour is resolved at each paint, so a repaint follows the current appearance.
    painter.fillRect(rect(), DSColor::contentBackground().resolve(dsAppearance(this)));
}

} // namespace kelvo
