#pragma once

#include "MarkdownEditor/core/EditorController.h"
#include "MarkdownEditor/core/EditorHost.h"
#include "MarkdownEditor/core/EditorTextModel.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/core/TaskBlockMetadata.h"
#include "MarkdownEditor/view/EditorScreenHost.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownDocumentLayout.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTextCharFormat>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace kelvo {

class MarkdownSyntaxTree;
class SaveScheduler;
class SlashMenuController;

// The centre of one open editor. It keeps the editor's text view, its
// QTextDocument (which holds exactly the Markdown source), the widget-free
// text model (the styling, the reveal and the caret rules) and the
// MarkdownDocument being edited in step:
//
// - every change of the text, typed or made by a command, passes one path:
//   the model takes the change and restyles what it touched (before the
//   layout lays the changed lines out), then the document takes the edit
//   (or reads the model's text itself while the two share it), the delayed
//   save restarts and the host hears of it;
// - the layout asks it how to lay out and decorate each line;
// - the model's policies act on the text view through it (EditorHost);
// - a replacement of the whole text from outside goes around that path and
//   clears the undo history, so that no later Undo can reach text that is
//   not there any more.
//
// The document must outlive the coordinator; the text view may go first.
// Main thread only.
class EditorCoordinator final : public QObject,
                                public EditorHost,
                                public EditorTextView::Host,
                                public BlockLayoutSource,
                                public EditorCommandTarget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorCoordinator)

public:
    using TaskMetaLookup = std::function<std::optional<TaskBlockMetadata>(const QString &markerId)>;

    static constexpr std::chrono::milliseconds kSaveDelay { 1000 };

    EditorCoordinator(MarkdownDocument *document, TaskMetaLookup taskMeta, QObject *parent = nullptr);
    ~EditorCoordinator() override;

    MarkdownDocument *document() const { return m_document; }
    EditorTextModel &model() { return m_model; }
    const EditorTheme &theme() const { return m_model.theme(); }
    EditorTextView *textView() const { return m_textView; }
    MarkdownDocumentLayout *layout() const;

    // The screen that shows the editor, installed once when the editor is
    // made, before its text view is attached; null for none. It must outlive
    // the coordinator.
    void setScreenHost(EditorScreenHost *host) { m_screenHost = host; }

    // Sets the text view up (its layout, this as its host and the receiver
    // of its changes and clicks) and loads the document's text into it, styled.
    //
    // A long text goes in in parts, so that its first screen does not wait
    // for all of it (the text view alone takes seconds over a text of many
    // megabytes): its start at once, the rest in slices while the event
    // loop is idle, while another thread parses the whole text, and the
    // whole is styled once it is all in and parsed. Meanwhile the text
    // takes keys, pastes and drops as plain edits (no list or markup rule,
    // the lines from the first one edited shown plain; the commands, which
    // act on the model's text, are refused), which the document takes at
    // once: it holds the whole text throughout and saves all of it if asked.
    // Edited meanwhile, the text is parsed again once it is all in.
    void attachTextView(EditorTextView *view);
    // Texts of at least this many characters are loaded in parts: the first
    // about kFirstPartLength long, each one after it about kLoadSliceLength
    // (whole lines) and no more than kLoadSliceLines lines (the view takes
    // some microseconds a line: a slice of 4-character lines took 90-230
    // ms), and so are shorter ones that hold a run of lines without
    // a blank one longer than MarkdownSyntaxTree::kLongRun, whose parse may
    // take long. Others are shown, parsed and styled in the turn that opens
    // them, some 50 ms at this length for the densest notes.
    static constexpr int kLoadInPartsLength = 128 * 1024;
    static constexpr int kFirstPartLength = 16 * 1024;
    static constexpr int kLoadSliceLength = 128 * 1024;
    static constexpr int kLoadSliceLines = 8 * 1024;
    // Whether part of the text is still to come into the text view.
    bool isLoading() const { return m_loading; }

    bool isRawMode() const { return m_model.isRawMode(); }

    // The current line map of the text.
    std::shared_ptr<const LineMap> lineMap() override { return m_model.lineMap(); }
    // The text view's text as the model and the document read it ("\n"
    // between lines, nothing else changed), whole or from..to.
    QString editorText() const;
    QString editorText(int from, int to) const;
    // True while the editor hands its own edits to the document: the
    // document's change signal then reports nothing the editor lacks.
    bool isWritingDocument() const { return m_writingDocument; }

    // Replaces the whole text with text that changed outside the editor.
    // Neither an undo step nor a change of the document: the undo history is
    // cleared. The caret keeps its place as far as the new text allows. A
    // long text comes in as one opened does (attachTextView), the caret put
    // back once it is in.
    void replaceTextFromOutside(const QString &text);
    // Lays out what the text view shows now; the rest follows while idle.
    void ensureLayout();
    // Lays the image and drawing lines out again for a new width, once per
    // turn of the event loop however often it is asked.
    void scheduleEmbedRemeasure();
    // The width of the text container: the layout's page width, or 600
    // without a text view.
    qreal containerWidth() const;
    // Asks the host again about the task behind each task line laid out so
    // far and lays out again the lines whose card would show other data.
    void refreshTaskCards();

    // The delayed save: 1 s after the last change the document saves.
    void setSaveScheduler(std::unique_ptr<SaveScheduler> scheduler);
    SaveScheduler &saveScheduler() { return *m_saveScheduler; }
    // While held (the host asks the user something about the document), a
    // delayed save that comes due does not save; released, it is scheduled
    // again when the document still has unsaved changes. Saves that others
    // start are not held.
    void holdSaves(bool held);
    bool savesHeld() const { return m_savesHeld; }

    // The link at a position of the text (the styling's link attribute).
    QUrl linkAt(int position) const override;
    // Return, Backspace and Escape: true when the editor handled the key.
    bool handleKey(EditorTextView::KeyCommand command) override;
    // A paste goes to the screen host first (EditorScreenHost::pasteImage).
    bool pasteImage() override;
    // The model hears of a selection the text control left unreported.
    void textControlActed() override;

    // EditorHost: edits go through the text view's undoable path, one undo
    // step each (a group of edits between beginEditGroup and endEditGroup
    // is one step).
    bool replaceText(TextRange range, const QString &replacement) override;
    void setSelectedRange(TextRange range) override;
    void scrollRangeToVisible(TextRange range) override;
    void beginEditGroup();
    void endEditGroup();

    // EditorCommandTarget: the commands act on the caret line or the
    // selection, each as one undo step.
    const MarkdownDocument *editedDocument() const override { return m_document; }
    void toggleWrap(const QString &marker) override;
    void setHeading(int level) override;
    void toggleChecklist() override;
    void toggleBullet() override;
    void convertLineToTask() override;
    void insertEmbed(const QString &path, const QString &alt) override;
    void setRawMode(bool raw) override;
    void restyleAll() override;
    std::optional<EditorSelection> currentSelection() const override;
    bool replaceExpectedText(const QString &expected, TextRange range, const QString &replacement) override;
    void appendText(const QString &text) override;

    // The last change of the text: the range of the old text it replaced
    // and what it put there.
    struct Edit
    {
        TextRange replaced;
        QString inserted;
    };
    const std::optional<Edit> &lastEdit() const { return m_lastEdit; }
    SlashMenuController &slashMenu();

    // BlockLayoutSource
    BlockLayoutInput layoutInput(const QTextBlock &block) override;
    FragmentPaintContext paintContext() const override;

Q_SIGNALS:
    // After every change of the text, once the document holds it.
    void documentChanged();
    // A task card was clicked: the marker id of its task line.
    void taskDetailsRequested(const QString &markerId);
    // The user asks to edit a drawing, or to turn it into text with AI.
    void editDrawingRequested(const QString &path);
    void convertDrawingRequested(const QString &path);
    // A tag link ("kelvo-tag:") was followed with Ctrl+click.
    void tagLinkActivated(const QUrl &link);
    // The delayed save failed; the document keeps its unsaved mark.
    void saveFailed(const DocumentError &error);
    // A long text started or finished coming into the text view.
    void loadingChanged(bool loading);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onContentsChange(int from, int charsRemoved, int charsAdded);
    void onContentsChanged();
    void onCursorMoved();
    // The caret where it stands, judged by the caret rules as `move` says
    // (after the text was loaded, replaced or changed around it).
    void settleCaret(CaretMove move = CaretMove::Place);
    bool deleteWord(bool forward);
    void scheduleSave();
    void remeasureEmbeds();
    void appearanceChanged();
    QTextCharFormat charFormat(const TextAttributes &attributes) const;
    QColor color(EditorColor role) const;
    std::shared_ptr<LayoutFragment> fragmentFor(const LineMap::Line &line);
    ContainerWidth widthFunction() const;
    // Puts `text` into the text view: at once, or, where it is long or holds
    // a long run of lines, its first part, the rest in slices (loadSlice())
    // while it is parsed on another thread (see attachTextView).
    void putText(QString text);
    // The caret where replaceTextFromOutside() found it, once the text is in.
    void putCaretBack();
    // Starts the parse of m_loadingText on another thread.
    void parseAhead();
    void loadSlice();
    // An edit of the text while it comes in (see attachTextView).
    void takeEditWhileLoading(int from, int charsRemoved, int charsAdded);
    // Puts the rest of the text in at once, and the text as the view holds
    // it into the document: for an edit while loading that cannot be told.
    void takeTheRestNow();
    void tellModelSelection(TextRange selection, CaretMove move);
    // Ends loading in parts: the text view becomes editable again (unless
    // it was read-only before) and keeps its undo history from here on.
    void endLoading();

    MarkdownDocument *m_document;
    TaskMetaLookup m_taskMeta;
    EditorScreenHost *m_screenHost = nullptr; // not owned; may be null
    EditorTextModel m_model;
    QPointer<EditorTextView> m_textView;
    std::unique_ptr<SaveScheduler> m_saveScheduler;
    QTextCursor m_editGroup;
    int m_editGroupDepth = 0;
    bool m_replacing = false;
    bool m_writingDocument = false;
    bool m_savesHeld = false;
    bool m_saveWaiting = false; // came due while held
    // Between a change of the text and the end of its notification, moves
    // of the caret are the change carrying it along.
    bool m_caretFollowsEdit = false;
    bool m_caretMovedByEdit = false;
    std::vector<Edit> m_pendingEdits; // not yet handed to the document
    bool m_remeasureScheduled = false;
    std::optional<TextRange> m_lastSelection;
    std::optional<Edit> m_lastEdit;
    std::unique_ptr<SlashMenuController> m_slashMenu;
    mutable QHash<quint64, QTextCharFormat> m_formats;
    // Loading in parts: the whole text as it was read (or as it stood when
    // it was parsed again), how much of it the view holds, the view's
    // length, and whether the view was edited since.
    bool m_loading = false;
    bool m_appending = false; // a slice is going in: not an edit
    bool m_editedWhileLoading = false;
    int m_loadEditFrom = INT_MAX; // the first place edited while loading
    QString m_loadingText;
    int m_loadedLength = 0;
    int m_viewLength = 0;
    QTimer m_loadTimer;
    // See putCaretBack(): where the caret stood, and where it stands while
    // the text comes in.
    std::optional<std::pair<int, int>> m_caretOnceIn;
    // The parse of the whole text and its line map, made on another thread
    // while the text comes in; a coordinator that goes first tells it to
    // stop.
    struct ParseAhead
    {
        std::unique_ptr<MarkdownSyntaxTree> tree;
        std::unique_ptr<LineMap> lineMap;
        QString room; // RestyleEngine::roomForAside()
    };
    std::future<ParseAhead> m_parseAhead;
    // Set when nobody will take that parse any more: it stops at its next
    // part (the program waits for it when it ends).
    std::shared_ptr<std::atomic<bool>> m_parseAheadStop;
};

} // namespace kelvo
