#include "KelvoViews/EditorScreens/FileEditorScreen.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFocusRing.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSTextLabel.h"
#include "FileAccessKit/CoordinatedFile.h"
#include "KelvoState/LinkedFolders/LinkedFileText.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/EditorScreens/ClipboardImagePaste.h"
#include "KelvoViews/EditorScreens/DrawingSheetHost.h"
#include "KelvoViews/EditorScreens/EmptyStateView.h"
#include "KelvoViews/EditorScreens/FileEditorHeader.h"
#include "KelvoViews/EditorScreens/PageEditor.h"
#include "KelvoViews/EditorScreens/UnsavedEditsNotice.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/view/EditorCoordinator.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvo {

namespace {

constexpr int sidePadding = 32;

// Where the user is in an editor: the caret's line and column, and the line
// at the top of the view with how far the view is scrolled into it. Found
// again in another editor over a new text as far as that text has them (a
// column past the line's end goes to its end).
struct EditorPlace
{
    int line = 0;
    int column = 0;
    int topLine = 0;
    int topOffset = 0;
    int horizontal = 0;

    static EditorPlace of(const MarkdownEditorView &editor)
    {
        const EditorTextView *view = editor.textView();
        const QTextCursor caret = view->textCursor();
        const QTextBlock top = view->cursorForPosition(QPoint(0, 0)).block();
        const QRectF topRect = view->document()->documentLayout()->blockBoundingRect(top);
        return { caret.blockNumber(), caret.positionInBlock(), top.blockNumber(),
            view->verticalScrollBar()->value() - int(topRect.top()), view->horizontalScrollBar()->value() };
    }

    void restore(MarkdownEditorView &editor) const
    {
        EditorTextView *view = editor.textView();
        EditorCoordinator *coordinator = editor.coordinator();
        // A long text comes in in parts: the line may come later.
        if (std::max(line, topLine) >= view->document()->blockCount() && coordinator->isLoading()) {
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = QObject::connect(coordinator, &EditorCoordinator::loadingChanged, &editor,
                [place = *this, target = &editor, connection](bool loading) {
                    if (loading)
                        return;
                    QObject::disconnect(*connection);
                    place.restore(*target);
                });
            return;
        }
        const QTextBlock block = lineOf(*view, line);
        QTextCursor caret(block);
        caret.setPosition(block.position() + std::min(column, block.length() - 1));
        view->setTextCursor(caret);
        coordinator->ensureLayout();
        scroll(*view);
        // The new editor gets its size, and the lines above the top one
        // their laid-out heights, once the page is laid out again.
        QTimer::singleShot(0, view, [place = *this, view] { place.scroll(*view); });
    }

    void scroll(EditorTextView &view) const
    {
        const QRectF topRect = view.document()->documentLayout()->blockBoundingRect(lineOf(view, topLine));
        view.verticalScrollBar()->setValue(int(topRect.top()) + topOffset);
        view.horizontalScrollBar()->setValue(horizontal);
    }

    static QTextBlock lineOf(const EditorTextView &view, int number)
    {
        return view.document()->findBlockByNumber(std::min(number, view.document()->blockCount() - 1));
    }
};

} // namespace

FileEditorScreen::FileEditorScreen(
    const QString &path, WorkspaceState &workspace, LinkedFoldersState *linkedFolders, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_linkedFolders(linkedFolders)
    , m_path(path)
{
    m_content = new QVBoxLayout(this);
    // The editor's page reaches past its text by its margin, so that the text
    // lines up with the header.
    m_content->setContentsMargins(
        sidePadding - MarkdownEditorView::pageMargin, 0, sidePadding - MarkdownEditorView::pageMargin, 0);
    m_content->setSpacing(0);
    m_drawingHost = new DrawingSheetHost(workspace, this);

    connect(&workspace, &WorkspaceState::documentChanged, this, &FileEditorScreen::documentReplaced);
    connect(&workspace, &WorkspaceState::openFileQuestionRequested, this, &FileEditorScreen::askOnRequest);
    if (linkedFolders) {
        connect(linkedFolders, &LinkedFoldersState::treeVersionChanged, this,
            &FileEditorScreen::checkDiskVersion);
        connect(linkedFolders, &LinkedFoldersState::foldersChanged, this, [this] {
            if (m_header && m_linkedFolders)
                m_header->setFolders(m_linkedFolders->folders());
        });
    }
    // A long file is read away from the window's thread: until it is in,
    // the page shows its header alone.
    workspace.openFileSoon(path, this, [this](MarkdownDocument *document) {
        const bool loading = m_loading;
        m_loading = false;
        // Nothing on the page could take the keyboard while the file was
        // read: given to the page, or to the view that holds it, the
        // keyboard goes on to the editor.
        const QWidget *focus = window()->focusWidget();
        present(document, loading && focus && focus->isAncestorOf(this));
        // What was typed meanwhile goes in first, where the text opens.
        std::vector<std::unique_ptr<QKeyEvent>> typed = std::exchange(m_keysWhileLoading, {});
        if (m_editor) {
            for (const std::unique_ptr<QKeyEvent> &key : typed)
                QCoreApplication::sendEvent(m_editor->textView(), key.get());
        }
        // The disk changed while the file was read: looked at now.
        if (std::exchange(m_diskChangedWhileLoading, false))
            checkDiskVersion();
    });
    if (m_loading) {
        // Until the text is in, the page says so and holds the keyboard
        // (the editor takes it over), with no ring: there is nothing in it
        // to act on yet.
        addHeader();
        m_loadingText = new DSTextLabel(tr("Loading…"), DSFont::body(), DSColor::textMuted(), this);
        m_loadingText->setContentsMargins(MarkdownEditorView::pageMargin, 0, 0, 0);
        m_content->addWidget(m_loadingText, 1, Qt::AlignTop);
        setFocusPolicy(Qt::StrongFocus);
        DSFocusRing::setSuppressed(this);
    }
}

void FileEditorScreen::addHeader()
{
    m_header = new FileEditorHeader(m_path, this);
    m_header->setContentsMargins(MarkdownEditorView::textAlignedMargins());
    m_header->setFolders(m_linkedFolders ? m_linkedFolders->folders() : QList<LinkedFolder>());
    m_content->addWidget(m_header);
}

FileEditorScreen::~FileEditorScreen()
{
    // A question on screen goes unanswered: it stays with the document, and
    // the next page of the file asks it again.
    dropAlert();
    // The editor asks this page while it lives: it goes first.
    delete m_editor;
}

bool FileEditorScreen::isDrawingAsset(const QString &path) const
{
    return m_workspace.isDrawingImage(path);
}

bool FileEditorScreen::pasteImage()
{
    return pasteClipboardImages(m_workspace);
}

bool FileEditorScreen::clearContent()
{
    // The focus within the page's window: an alert of the page may be the
    // active window just now.
    const bool hadFocus = m_editor && m_editor->isAncestorOf(window()->focusWidget());
    setFocusProxy(nullptr);
    delete m_editor;
    m_editor = nullptr;
    delete m_header;
    m_header = nullptr;
    delete m_failed;
    m_failed = nullptr;
    delete m_notice;
    m_notice = nullptr;
    delete m_loadingText;
    m_loadingText = nullptr;
    setFocusPolicy(Qt::NoFocus);
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = nullptr;
    return hadFocus;
}

void FileEditorScreen::present(MarkdownDocument *document, bool focus)
{
    clearContent();
    m_document = document;

    if (!document) {
        const std::optional<FileError> &error = m_workspace.openFileError();
        if (error && error->kind == FileError::Kind::tooLarge) {
            m_failed = new EmptyStateView(QStringLiteral("doc.questionmark"), tr("File too large to edit"),
                tr("Kelvo edits Markdown files of up to %1 MB. This one is larger, so it was not opened; "
                   "the file is left as it is.")
                    .arg(MarkdownDocument::kLargestFileBytes / (qint64(1024) * 1024)),
                this);
        } else if (error && error->kind == FileError::Kind::permissionDenied) {
            m_failed = new EmptyStateView(QStringLiteral("doc.questionmark"), tr("Couldn't open file"),
                tr("Access to the file was denied."), this);
        } else if (error && error->kind != FileError::Kind::notFound) {
            // Whatever else kept it from being read, in the system's words.
            m_failed = new EmptyStateView(QStringLiteral("doc.questionmark"), tr("Couldn't open file"),
                error->systemError != 0 ? tr("It could not be read: %1.").arg(qt_error_string(error->systemError))
                                        : error->message,
                this);
        } else {
            m_failed = new EmptyStateView(QStringLiteral("doc.questionmark"), tr("Couldn't open file"),
                tr("The file may have been moved or deleted."), this);
        }
        m_content->addWidget(m_failed, 1);
        return;
    }

    // What the disk held when the document was read or last saved (a
    // document that was open already may hold edits the disk lacks).
    m_diskContent = m_workspace.openFileStoredContent();
    connect(document, &MarkdownDocument::saved, this, [this] {
        m_diskContent = m_workspace.openFileStoredContent();
        lookAtDiskAfterSave();
    });
    // The first edit of a file that cannot be saved as it was read asks
    // first.
    connect(document, &MarkdownDocument::hasUnsavedChangesChanged, this, [this](bool unsaved) {
        if (m_document && unsaved)
            askToReplaceUndecodableBytes();
    });

    addHeader();
    // Above the editor, and before it for Tab: Shift+Tab in the editor
    // reaches "Choose…". The keyboard given to the page goes to the editor
    // (its focus proxy) all the same.
    m_notice = new UnsavedEditsNotice(this);
    m_notice->setContentsMargins(
        MarkdownEditorView::pageMargin, 0, MarkdownEditorView::pageMargin, MarkdownEditorView::ringRoom);
    m_content->addWidget(m_notice);
    connect(m_notice, &UnsavedEditsNotice::chooseRequested, this, &FileEditorScreen::askOnRequest);
    m_editor = makePageEditor(m_workspace, document, *this, this);
    connect(m_editor, &MarkdownEditorView::saveFailed, this, &FileEditorScreen::saveFailed);
    m_content->addWidget(m_editor, 1);
    // The keyboard given back to the page (an alert closed whose answer
    // replaced the editor that had it) goes on to the editor.
    setFocusProxy(m_editor);
    if (focus)
        m_editor->setFocus();
    // A question about these edits that no one answered (the page that
    // asked it went away) is asked again, about the disk as it is now;
    // meanwhile nothing is saved.
    followQuestion();
    if (m_workspace.openFileQuestion() != WorkspaceState::FileQuestion::none)
        QTimer::singleShot(0, this, &FileEditorScreen::askAgain);
}

void FileEditorScreen::documentReplaced()
{
    if (!m_document || m_workspace.document() == m_document)
        return;
    // The workspace closed the file (moved or trashed, or another note or
    // file opened; a question about its edits went with it): the editor must
    // go before the document does.
    dropAlert();
    present(nullptr);
}

void FileEditorScreen::followQuestion()
{
    const WorkspaceState::FileQuestion question = m_workspace.openFileQuestion();
    if (m_editor)
        m_editor->coordinator()->holdSaves(question != WorkspaceState::FileQuestion::none);
    if (!m_notice)
        return;
    switch (question) {
    case WorkspaceState::FileQuestion::none:
        break;
    case WorkspaceState::FileQuestion::changedOnDisk:
        m_notice->setText(tr("Your edits are not saved: another program changed this file while you were "
                             "editing it."));
        break;
    case WorkspaceState::FileQuestion::fileGone:
        m_notice->setText(tr("Your edits are not saved: another program moved, renamed or deleted this "
                             "file."));
        break;
    case WorkspaceState::FileQuestion::storedTextChange:
        m_notice->setText(tr("Your edits are not saved: saving would replace characters of this file that "
                             "are not UTF-8."));
        break;
    }
    m_notice->setVisible(question != WorkspaceState::FileQuestion::none);
}

void FileEditorScreen::dropAlert()
{
    if (!m_alert)
        return;
    disconnect(m_alert, nullptr, this, nullptr);
    delete m_alert;
}

void FileEditorScreen::askAgain()
{
    if (!m_document || m_alert)
        return;
    switch (m_workspace.openFileQuestion()) {
    case WorkspaceState::FileQuestion::none:
        return;
    case WorkspaceState::FileQuestion::storedTextChange:
        askToReplaceUndecodableBytes();
        return;
    case WorkspaceState::FileQuestion::changedOnDisk:
    case WorkspaceState::FileQuestion::fileGone:
        break;
    }
    // What the disk holds now decides what is asked, if anything.
    const FileResult<QByteArray> read = readDisk();
    if (!read) {
        if (read.error().kind == FileError::Kind::notFound)
            showFileGone();
        else
            showDiskConflict(m_diskContent);
        return;
    }
    if (CoordinatedFile::decode(read.value()).text == m_document->text()) {
        settle(CoordinatedFile::Content::of(read.value()));
        return;
    }
    showDiskConflict(CoordinatedFile::Content::of(read.value()));
}

void FileEditorScreen::askOnRequest()
{
    if (!m_document || m_workspace.document() != m_document)
        return;
    askAgain();
    if (m_alert)
        m_alert->turnTo();
    // Asked again, the disk may have settled it meanwhile.
    followQuestion();
}

void FileEditorScreen::settle(const CoordinatedFile::Content &disk)
{
    // The disk holds what the editor does: nothing is left to ask.
    m_diskContent = disk;
    dropAlert();
    m_workspace.setOpenFileQuestion(WorkspaceState::FileQuestion::none);
    followQuestion();
}

FileResult<QByteArray> FileEditorScreen::readDisk() const
{
    if (!m_linkedFolders)
        return FileError::refusal(FileError::Kind::outsideFolder, m_path, QString());
    return LinkedFileText::readBytes(*m_linkedFolders, m_path);
}

FileResult<bool> FileEditorScreen::diskHolds(const CoordinatedFile::Content &content) const
{
    if (!m_linkedFolders)
        return FileError::refusal(FileError::Kind::outsideFolder, m_path, QString());
    return LinkedFileText::holds(*m_linkedFolders, m_path, content);
}

void FileEditorScreen::checkDiskVersion()
{
    using Question = WorkspaceState::FileQuestion;
    // The question about bytes that are not UTF-8 is answered first; the
    // disk is looked at after its answer.
    m_diskChangedWhileLoading = m_loading;
    if (!m_document || m_workspace.openFileQuestion() == Question::storedTextChange)
        return;
    // The document's own save may have put its bytes on the disk before it
    // heard back (the write ends on another thread): the disk is looked at
    // once the save has ended, against what it wrote.
    if (m_document->isSavingInBackground()) {
        m_diskChangedWhileSaving = true;
        return;
    }
    const Question asked = m_workspace.openFileQuestion();
    // Moved, renamed or deleted by another program while the editor holds
    // edits: they are saved nowhere until the user says where (also when
    // "File changed on disk" was asked meanwhile: its answers no longer
    // fit). Asked once: not again while it stays gone. Without edits there
    // is nothing to save (and a save after the next edit is refused, which
    // asks then). Unreadable for another reason: the editor keeps its
    // document.
    const auto unreadable = [this, asked](const FileError &error) {
        if (error.kind == FileError::Kind::notFound && m_document->hasUnsavedChanges()
            && asked != Question::fileGone)
            showFileGone();
    };
    // The disk as it was last seen (the program's own saves included) is
    // found without reading a long file into memory.
    const FileResult<bool> unchanged = diskHolds(m_diskContent);
    if (!unchanged) {
        unreadable(unchanged.error());
        return;
    }
    if (unchanged.value()) {
        // Back at its place as it was when the page last loaded or saved
        // it: the edits are saved there as usual.
        if (asked == Question::fileGone)
            settle(m_diskContent);
        return;
    }
    const FileResult<QByteArray> read = readDisk();
    if (!read) {
        unreadable(read.error());
        return;
    }
    const QByteArray &bytes = read.value();
    const CoordinatedFile::Content disk = CoordinatedFile::Content::of(bytes);
    if (CoordinatedFile::decode(bytes).text == m_document->text()) {
        settle(disk);
        return;
    }
    // Back at its place, changed meanwhile.
    if (asked == Question::fileGone) {
        showDiskConflict(disk);
        return;
    }
    if (!m_document->hasUnsavedChanges()) {
        reloadFromDisk();
        return;
    }
    showDiskConflict(disk);
}

void FileEditorScreen::lookAtDiskAfterSave()
{
    if (std::exchange(m_diskChangedWhileSaving, false))
        checkDiskVersion();
}

void FileEditorScreen::saveFailed(const DocumentError &error)
{
    // Whatever the failure asks, the disk is looked at afterwards as it is.
    const auto lookAfter = qScopeGuard([this] { lookAtDiskAfterSave(); });
    switch (error.kind) {
    case DocumentError::Kind::ChangedOnDisk:
        // Another program wrote the file since it was loaded or saved, and
        // the rescan has not told us yet; a question asked already answers
        // it.
        if (m_workspace.openFileQuestion() == WorkspaceState::FileQuestion::none) {
            const FileResult<QByteArray> disk = readDisk();
            showDiskConflict(disk ? CoordinatedFile::Content::of(disk.value()) : m_diskContent);
        }
        return;
    case DocumentError::Kind::FileMissing:
        // Another program moved, renamed or deleted the file since it was
        // read: it is not created again unasked.
        if (m_workspace.openFileQuestion() == WorkspaceState::FileQuestion::none)
            showFileGone();
        return;
    case DocumentError::Kind::ChangeNotConfirmed:
        // Asked at the first edit; the question waits until it is answered.
        return;
    case DocumentError::Kind::ReadFailed:
    case DocumentError::Kind::CreateFolderFailed:
    case DocumentError::Kind::WriteFailed:
        break;
    }
    m_workspace.setLastErrorMessage(tr("Your changes couldn't be saved. %1").arg(error.message));
}

void FileEditorScreen::openAlert(
    DSAlert *alert, WorkspaceState::FileQuestion question, std::function<void(QPushButton *)> answered)
{
    // A question asked in place of another (the disk changed again while it
    // was open) replaces it.
    dropAlert();
    // Each of these questions comes while the user may be typing: no key
    // answers it, and the keys go on into the editor.
    alert->setAppearsUnasked(true);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_workspace.setOpenFileQuestion(question);
    followQuestion();
    connect(alert, &QDialog::finished, this, [this, alert, answered = std::move(answered)] {
        m_alert = nullptr;
        // Closed without an answer (the window manager's close, Escape) or
        // with Cancel ("Keep Editing"): not now. Nothing written, nothing
        // dropped; the question stays the document's, not asked again until
        // the disk changes again, the file is opened again or the user asks
        // for it (the page's notice, Save); the edits wait, also when
        // another document opens.
        if (QPushButton *button = alert->clickedButton(); button && alert->role(button) != DSAlert::Role::cancel) {
            m_workspace.setOpenFileQuestion(WorkspaceState::FileQuestion::none);
            answered(button);
        }
        // The answer may have replaced the editor, or asked something else
        // (which holds the saves until it is answered in turn).
        followQuestion();
    });
    m_alert = alert;
    alert->open();
}

void FileEditorScreen::showDiskConflict(const CoordinatedFile::Content &disk)
{
    // Asked once per outside change: until the next one the disk's bytes
    // count as seen, whatever the answer.
    m_diskContent = disk;
    if (m_alert && m_workspace.openFileQuestion() == WorkspaceState::FileQuestion::changedOnDisk)
        return;
    auto *alert = new DSAlert(tr("File changed on disk"),
        tr("This file was modified outside Kelvo while you had unsaved edits."), this);
    alert->setObjectName(QStringLiteral("diskConflict"));
    // Reloading drops the unsaved edits.
    QPushButton *reload = alert->addButton(tr("Reload from Disk"), DSAlert::Role::destructive);
    QPushButton *keep = alert->addButton(tr("Keep My Version"), DSAlert::Role::action);
    openAlert(alert, WorkspaceState::FileQuestion::changedOnDisk, [this, reload, keep](QPushButton *button) {
        if (button == reload)
            reloadFromDisk();
        else if (button == keep)
            keepMyVersion();
    });
}

void FileEditorScreen::askToReplaceUndecodableBytes()
{
    if (m_alert || !m_document
        || m_document->pendingStoredTextChange() != MarkdownDocument::StoredTextChange::ReplacesInvalidBytes)
        return;
    auto *alert = new DSAlert(tr("Save changes to this file?"),
        m_document->storedTextChangeMessage() + u' '
            + tr("If you keep editing without saving, the file stays as it is and your edits wait, unsaved, "
                 "until you save or discard them."),
        this);
    alert->setObjectName(QStringLiteral("undecodableBytes"));
    // "Keep Editing" (Escape, the window manager's close) answers "not
    // now": the question waits with the edits.
    alert->addButton(tr("Keep Editing"), DSAlert::Role::cancel);
    QPushButton *discard = alert->addButton(tr("Discard Edits"), DSAlert::Role::destructive);
    QPushButton *save = alert->addButton(tr("Save Anyway"), DSAlert::Role::action);
    openAlert(
        alert, WorkspaceState::FileQuestion::storedTextChange, [this, discard, save](QPushButton *button) {
            if (button == discard) {
                reloadFromDisk();
            } else if (button == save && m_document && m_workspace.document() == m_document) {
                // A failed write is reported by the workspace; a change another
                // program made meanwhile is found by the look at the disk below.
                m_workspace.saveOpenFileAnyway();
            }
            // Whatever the answer, an outside change that came while it was
            // open is looked at now.
            checkDiskVersion();
        });
}

void FileEditorScreen::showFileGone()
{
    auto *alert = new DSAlert(tr("File moved or deleted"),
        tr("Another program moved, renamed or deleted “%1” while you had unsaved edits. Kelvo stopped saving "
           "them; they are kept only here until you choose.")
            .arg(QFileInfo(m_path).fileName()),
        this);
    alert->setObjectName(QStringLiteral("fileGone"));
    QPushButton *discard = alert->addButton(tr("Discard Edits"), DSAlert::Role::destructive);
    QPushButton *save = alert->addButton(tr("Save at Old Place"), DSAlert::Role::action);
    openAlert(alert, WorkspaceState::FileQuestion::fileGone, [this, discard, save](QPushButton *button) {
        if (button == discard) {
            reloadFromDisk();
        } else if (button == save && m_document && m_workspace.document() == m_document) {
            // A failure is reported by the workspace; a file that came back
            // changed meanwhile is asked about below.
            if (!m_workspace.saveOpenFileAtItsPlace())
                checkDiskVersion();
        }
    });
}

void FileEditorScreen::reloadFromDisk()
{
    // The caret's line and column and the scroll position, to be found
    // again in the text read anew as far as it still has them.
    std::optional<EditorPlace> place;
    if (m_editor)
        place = EditorPlace::of(*m_editor);
    // The editor goes first: the workspace drops the document it shows
    // (without saving) and reads the file again; when another file is open
    // instead, this one is opened.
    const bool focus = clearContent();
    MarkdownDocument *document
        = m_workspace.openFilePath() == m_path ? m_workspace.reloadOpenFile() : m_workspace.openFile(m_path);
    present(document, focus);
    if (m_editor && place)
        place->restore(*m_editor);
}

void FileEditorScreen::keepMyVersion()
{
    if (!m_document || m_workspace.document() != m_document)
        return;
    // Written over whatever the file holds now; a failure is reported by
    // the workspace. A file that went away meanwhile is not created again:
    // that is asked.
    if (m_workspace.keepOpenFileVersion())
        return;
    if (const FileResult<bool> there = diskHolds(m_diskContent);
        !there && there.error().kind == FileError::Kind::notFound)
        showFileGone();
}

bool FileEditorScreen::event(QEvent *event)
{
    // The editor keeps Tab for its text (Shift+Tab leaves it, here too):
    // while the text is read, Tab waits for it with the other keys rather
    // than moving the keyboard on.
    if (m_loading && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void FileEditorScreen::keyPressEvent(QKeyEvent *event)
{
    if (!m_loading) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Until the text is in, what is typed into the page waits for its
    // editor.
    m_keysWhileLoading.push_back(std::unique_ptr<QKeyEvent>(event->clone()));
    event->accept();
}

void FileEditorScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DSColor::contentBackground().resolve(dsAppearance(this)));
}

} // namespace kelvo
