#include "MarkdownEditor/view/EditorCoordinator.h"

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "MarkdownEditor/core/AttributeStore.h"
#include "MarkdownEditor/core/BackgroundThreads.h"
#include "MarkdownEditor/core/CanonicalText.h"
#include "MarkdownEditor/core/EditorCommands.h"
#include "MarkdownEditor/core/LineMap.h"
#include "MarkdownEditor/core/LineMapBuilder.h"
#include "MarkdownEditor/core/MainThread.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"
#include "MarkdownEditor/core/Overloaded.h"
#include "MarkdownEditor/core/ParseArena.h"
#include "MarkdownEditor/core/RestyleEngine.h"
#include "MarkdownEditor/core/RevealController.h"
#include "MarkdownEditor/core/SelectionPolicy.h"
#include "MarkdownEditor/view/LineDecorationFragments.h"
#include "MarkdownEditor/view/PresentationBuilder.h"
#include "MarkdownEditor/view/SaveScheduler.h"
#include "MarkdownEditor/view/SlashMenuController.h"
#include "MarkdownEditor/view/TaskBlockLayoutFragment.h"

#include <QEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <malloc.h>

namespace kelvo {

namespace {

constexpr std::chrono::milliseconds kParseAheadPoll { 20 };

// Whether a text put into the view is held by it as it stands: the view
// turns these characters into block breaks of its own (a carriage return
// and the line feed after it into one).
bool viewKeepsVerbatim(QStringView text)
{
    constexpr char16_t kBeginningOfFrame = 0xFDD0;
    constexpr char16_t kEndOfFrame = 0xFDD1;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == QChar::ParagraphSeparator || u == kBeginningOfFrame || u == kEndOfFrame)
            return false;
    }
    return true;
}

// Where the whole lines of text from `from` on, about `length` characters
// of them and no more than `lines` lines, end: just after a line break (the
// last one within those, else the first one after `from`), or at the end of
// the text. A cut there never splits a line, nor a character that takes two
// code units.
int afterWholeLines(const QString &text, int from, int length, int lines = INT_MAX)
{
    const qsizetype limit = qsizetype(from) + length;
    qsizetype at = from;
    for (int line = 0; line < lines; ++line) {
        at = text.indexOf(u'\n', at);
        if (at < 0 || at >= limit)
            break;
        ++at;
        if (line + 1 == lines)
            return int(at);
    }
    if (limit >= text.size())
        return int(text.size());
    qsizetype lineBreak = text.lastIndexOf(u'\n', limit - 1);
    if (lineBreak < from)
        lineBreak = text.indexOf(u'\n', limit);
    return lineBreak < 0 ? int(text.size()) : int(lineBreak + 1);
}

} // namespace

EditorCoordinator::EditorCoordinator(MarkdownDocument *document, TaskMetaLookup taskMeta, QObject *parent)
    : QObject(parent)
    , m_document(document)
    , m_taskMeta(std::move(taskMeta))
    , m_saveScheduler(std::make_unique<TimerSaveScheduler>(document))
{
    Q_ASSERT(document);
    m_model.setHost(this);
    // A key never waits for a long block's parse: it is made aside.
    m_model.restyler().setParsesAside(true);
    m_loadTimer.setSingleShot(true);
    m_loadTimer.setInterval(0);
    connect(&m_loadTimer, &QTimer::timeout, this, &EditorCoordinator::loadSlice);
}

EditorCoordinator::~EditorCoordinator()
{
    // A parse made ahead for this editor is of no use now.
    if (m_parseAheadStop)
        m_parseAheadStop->store(true);
    // The document keeps the text as it stands.
    m_document->shareEditorText(nullptr);
    m_model.setHost(nullptr);
    if (m_textView) {
        m_textView->removeEventFilter(this);
        m_textView->setHost(nullptr);
        // Nothing is read back or laid out on the way out (a long text's
        // megabytes): the text is not reported changed, and the layout stays
        // in place but asks this object nothing more.
        m_textView->document()->disconnect(this);
        m_textView->disconnect(this);
        if (MarkdownDocumentLayout *documentLayout = layout())
            documentLayout->detachSource();
    }
}

MarkdownDocumentLayout *EditorCoordinator::layout() const
{
    return m_textView ? m_textView->documentLayout() : nullptr;
}

void EditorCoordinator::attachTextView(EditorTextView *view)
{
    Q_ASSERT(isMainThread());
    m_textView = view;
    QTextDocument *doc = view->document();
    doc->setDefaultFont(theme().bodyFont);
    doc->setDocumentMargin(0);
    auto *layout = new MarkdownDocumentLayout(doc, this);
    doc->setDocumentLayout(layout);
    connect(doc, &QTextDocument::contentsChange, this, &EditorCoordinator::onContentsChange);
    connect(doc, &QTextDocument::contentsChanged, this, &EditorCoordinator::onContentsChanged);
    connect(view, &QTextEdit::cursorPositionChanged, this, &EditorCoordinator::onCursorMoved);
    connect(view, &QTextEdit::selectionChanged, this, &EditorCoordinator::onCursorMoved);
    connect(&m_model, &EditorTextModel::attributesChanged, layout,
        [layout](TextRange range) { layout->invalidate(range); });
    view->installEventFilter(this);

    view->setHost(this);
    connect(view, &EditorTextView::checkboxClicked, this,
        [this](int linePosition) { EditorCommands(m_model).toggleCheckbox(linePosition); });
    const auto showTask = [this](int linePosition) {
        if (const std::optional<QString> id = EditorCommands(m_model).taskMarkerAt(linePosition))
            Q_EMIT taskDetailsRequested(*id);
    };
    connect(view, &EditorTextView::taskCardClicked, this, showTask);
    connect(view, &EditorTextView::taskTitleClicked, this, showTask);
    connect(view, &EditorTextView::drawingActionRequested, this,
        [this](const QString &path, EditorTextView::DrawingAction action) {
            if (action == EditorTextView::DrawingAction::Edit)
                Q_EMIT editDrawingRequested(path);
            else
                Q_EMIT convertDrawingRequested(path);
        });
    connect(view, &EditorTextView::tagLinkActivated, this, &EditorCoordinator::tagLinkActivated);
    connect(view, &EditorTextView::layoutWidthChanged, this, &EditorCoordinator::scheduleEmbedRemeasure);

    putText(m_document->editorText());
    ensureLayout();
    settleCaret();
    // The text edit brought the caret into view at the size the view has
    // before its page is laid out, a few pixels tall (the caret rules may
    // have moved it past a heading's markup, in a line taller than that): a
    // text opens at its top, margin and all.
    view->verticalScrollBar()->setValue(0);
}

void EditorCoordinator::putText(QString text)
{
    QTextDocument *doc = m_textView->document();
    // The first part holds the first screen and more. (A shorter text whose
    // parse may take long, a long quote or paragraph, comes in so too.)
    const bool inParts = text.size() >= kLoadInPartsLength || MarkdownSyntaxTree::holdsLongRun(text);
    int first = inParts ? afterWholeLines(text, 0, kFirstPartLength) : int(text.size());
    if (inParts && first > 4 * kFirstPartLength) {
        // Of a line far longer (a paragraph of a megabyte without a line
        // break), only the start: the first part is parsed before the window
        // first shows, and the parse of such a line can grow with the square
        // of its length (13 s for a line of 1 MB of links and emphasis). The
        // rest of the line comes in with the slices. (Never between the two
        // halves of a character, nor of a CRLF.)
        first = kFirstPartLength;
        if (text[first - 1].isHighSurrogate() || text[first - 1] == u'\r')
            --first;
    }
    m_replacing = true;
    // (setPlainText clears the undo history as well.)
    m_textView->setPlainText(first < text.size() ? text.left(first) : text);
    m_replacing = false;
    if (first == text.size()) {
        m_document->shareEditorText(&m_model.text());
        return;
    }
    m_loading = true;
    m_editedWhileLoading = false;
    m_loadEditFrom = INT_MAX;
    m_loadingText = std::move(text);
    m_loadedLength = first;
    m_viewLength = first;
    // The slices are no edits the user could undo, nor are keys typed
    // among them (the undo history starts when the text is all in).
    doc->setUndoRedoEnabled(false);
    // Lines that come in now are laid out again once the whole text is
    // styled: laying them out ahead meanwhile would be wasted.
    layout()->holdIdleLayout(true);
    layout()->reserveBlocks(int(std::count(m_loadingText.cbegin(), m_loadingText.cend(), u'\n')) + 1);
    parseAhead();
    m_loadTimer.start();
    Q_EMIT loadingChanged(true);
}

void EditorCoordinator::parseAhead()
{
    // On a thread of its own rather than through std::async, whose future
    // waits for the parse when it goes: closing the editor meanwhile would
    // freeze the window until the parse is done. The parse owns a copy of
    // the text and nothing else, so it may go on after the editor is gone
    // (its result is then dropped); the pool is waited for when the program
    // exits. At ordinary priority: the text is styled whole, and its lines
    // decorated, once it is done, which the user waits for (at the lowest, a
    // busy machine would hold it back without bound).
    // The line map is read there too: it measures no table (a table is
    // measured when it is shown), and reading a million lines would keep the
    // window from answering.
    // Should the editor go first (its page left, the program quitting), the
    // parse stops at its next part rather than running on for nothing.
    auto promise = std::make_shared<std::promise<ParseAhead>>();
    m_parseAhead = promise->get_future();
    m_parseAheadStop = std::make_shared<std::atomic<bool>>(false);
    startForTheUser([promise, stop = m_parseAheadStop, whole = m_loadingText] {
        // What this thread kept for another parse, and what it freed, would
        // stay resident for nothing: it goes before the lines are read, and
        // again after (or once the parse stopped).
        const auto handBack = [] {
            ParseArena::releaseKeptMemory();
            ::malloc_trim(0);
        };
        try {
            ParseAhead parse { std::make_unique<MarkdownSyntaxTree>(whole, *stop), nullptr };
            handBack();
            if (stop->load(std::memory_order_relaxed))
                throw MarkdownSyntaxTree::Stopped {};
            parse.lineMap = std::make_unique<LineMap>(LineMapBuilder::build(whole, *parse.tree));
            parse.tree->placeLongLeaves(kLoadSliceLines);
            handBack();
            parse.room = RestyleEngine::roomForAside(*parse.tree);
            promise->set_value(std::move(parse));
        } catch (...) {
            handBack();
            promise->set_exception(std::current_exception());
        }
    });
}

void EditorCoordinator::loadSlice()
{
    if (!m_loading)
        return;
    if (!m_textView) {
        endLoading();
        return;
    }
    const int end = afterWholeLines(m_loadingText, m_loadedLength, kLoadSliceLength, kLoadSliceLines);
    if (end > m_loadedLength) {
        const QScopedValueRollback<bool> appending(m_appending, true);
        QTextCursor cursor(m_textView->document());
        // In an edit block the cursor does not ask the layout where it
        // stands after it moves, which would lay out every line above.
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(m_loadingText.mid(m_loadedLength, end - m_loadedLength));
        cursor.endEditBlock();
    }
    m_loadedLength = end;
    m_viewLength = m_textView->document()->characterCount() - 1;
    if (end < m_loadingText.size()) {
        m_loadTimer.start();
        return;
    }
    if (m_parseAhead.valid() && m_parseAhead.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // All of it is in, the parse not yet: look again in a moment.
        m_loadTimer.start(kParseAheadPoll);
        return;
    }
    ParseAhead parse = m_parseAhead.valid() ? m_parseAhead.get() : ParseAhead {};
    if (std::exchange(m_editedWhileLoading, false)) {
        // The parse is of the text without the keys typed meanwhile: the
        // text as it stands is parsed again, the keys typed from now on still
        // taken as they come. (Made again in the model, an edit may need the
        // whole text parsed on the window's thread.) The document holds what
        // the view does, unless the view turned characters into block breaks
        // of its own.
        m_loadingText = viewKeepsVerbatim(m_loadingText) ? m_document->editorText() : editorText();
        m_loadedLength = int(m_loadingText.size());
        parseAhead();
        m_loadTimer.start(kParseAheadPoll);
        return;
    }
    // The model takes the text as the view holds it, with the parse made
    // ahead when that is of the very same text, and styles it whole. Unless
    // the view turned characters of the text into block breaks of its own,
    // it holds the loaded text as it stands, and the model shares that text
    // rather than reading a copy of megabytes back out of the view.
    const bool asLoaded = m_textView->document()->characterCount() - 1 == m_loadingText.size()
        && viewKeepsVerbatim(m_loadingText);
    const QString text = asLoaded ? m_loadingText : editorText();
    if (parse.tree && (asLoaded || text == m_loadingText))
        m_model.restyler().adoptParse(std::move(parse.tree), std::move(parse.lineMap), std::move(parse.room));
    endLoading();
    m_model.setText(text);
    // One copy of the text, which the document reads: a long text is not
    // held, nor moved by every edit, twice. (Loaded as it stands, the
    // model's text is the document's own until then, which the document
    // lets go of here: the first edit copies nothing.)
    m_document->shareEditorText(&m_model.text());
    ensureLayout();
    settleCaret();
    putCaretBack();
}

void EditorCoordinator::endLoading()
{
    if (!std::exchange(m_loading, false))
        return;
    m_loadTimer.stop();
    m_loadTimer.setInterval(0);
    // A parse still running ends on its own and its result is dropped.
    m_parseAhead = {};
    m_loadingText = QString();
    m_loadedLength = 0;
    m_loadEditFrom = INT_MAX;
    if (m_textView)
        m_textView->document()->setUndoRedoEnabled(true);
    if (MarkdownDocumentLayout *documentLayout = layout())
        documentLayout->holdIdleLayout(false);
    Q_EMIT loadingChanged(false);
}

// The change path.

QString EditorCoordinator::editorText() const
{
    if (!m_textView)
        return {};
    // The raw text keeps every character as it is (the plain text would
    // turn non-breaking spaces into blanks); only block breaks need reading.
    QString text = m_textView->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

QString EditorCoordinator::editorText(int from, int to) const
{
    if (!m_textView || to <= from)
        return {};
    QTextCursor cursor(m_textView->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    // The selected text is the raw text too, with U+2029 between blocks.
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

void EditorCoordinator::onContentsChange(int from, int charsRemoved, int charsAdded)
{
    // A slice of a text being loaded is no edit: the model takes the whole
    // text when all of it is in.
    if (!m_textView || m_appending)
        return;
    if (m_loading) {
        takeEditWhileLoading(from, charsRemoved, charsAdded);
        return;
    }
    if (m_replacing) {
        m_model.setText(editorText());
        return;
    }
    // Only the reported range is read, so a keystroke costs as much as what
    // it changed, not the length of the note. The document may report more
    // than changed (a format change, its own closing block); the real change
    // is what differs within the range.
    const QString &old = m_model.text();
    const int newLength = m_textView->document()->characterCount() - 1;
    int start = from;
    int oldEnd = from + charsRemoved;
    int newEnd = from + charsAdded;
    if (start < 0 || oldEnd > old.size() || newEnd > newLength
        || old.size() - charsRemoved + charsAdded != newLength) {
        start = 0;
        oldEnd = int(old.size());
        newEnd = newLength;
    }
    const QString added = editorText(start, newEnd);
    int prefix = 0;
    const int addedLength = int(added.size());
    while (prefix < addedLength && start + prefix < oldEnd && old[start + prefix] == added[prefix])
        ++prefix;
    int suffix = 0;
    while (suffix < addedLength - prefix && oldEnd - suffix > start + prefix
        && old[oldEnd - 1 - suffix] == added[addedLength - 1 - suffix])
        ++suffix;
    const TextRange replaced { start + prefix, oldEnd - suffix - (start + prefix) };
    if (replaced.isEmpty() && addedLength - prefix - suffix == 0)
        return;
    m_lastEdit = Edit { replaced, added.mid(prefix, addedLength - prefix - suffix) };
    m_pendingEdits.push_back(*m_lastEdit);
    m_caretFollowsEdit = true;
    m_caretMovedByEdit = false;
    m_model.willChangeText();
    m_model.replaceText(m_lastEdit->replaced, m_lastEdit->inserted);
    m_model.textDidChange();
}

void EditorCoordinator::takeEditWhileLoading(int from, int charsRemoved, int charsAdded)
{
    // The view holds the start of the whole text, with the edits typed
    // since; the rest comes in after it. An edit of that start is one of the
    // whole text at the same place: the document takes it at once (a save
    // or a quit meanwhile keeps it), and the whole text is parsed again once
    // it is in. The model is left as it is (its parse would wait for the one
    // on the other thread): from the first place edited on, lines are laid
    // out plain and its caret rules rest. Only the reported range is read,
    // never the whole.
    const int oldLength = m_viewLength;
    const int newLength = m_textView->document()->characterCount() - 1;
    m_viewLength = newLength;
    // The document may count the block break that ends it in the change.
    if (const int beyond = from + charsRemoved - oldLength; beyond > 0) {
        charsRemoved -= beyond;
        charsAdded -= beyond;
    }
    if (from < 0 || charsRemoved < 0 || charsAdded < 0 || oldLength - charsRemoved + charsAdded != newLength) {
        // What changed cannot be told: the rest goes in now, and the text
        // is read out of the view as it stands.
        takeTheRestNow();
        return;
    }
    const Edit edit { { from, charsRemoved }, editorText(from, from + charsAdded) };
    if (edit.replaced.isEmpty() && edit.inserted.isEmpty())
        return;
    m_editedWhileLoading = true;
    m_lastEdit = edit;
    m_pendingEdits.push_back(edit);
    m_caretFollowsEdit = true;
    m_caretMovedByEdit = false;
    m_loadEditFrom = std::min(m_loadEditFrom, from);
}

void EditorCoordinator::takeTheRestNow()
{
    m_editedWhileLoading = true;
    {
        const QScopedValueRollback<bool> appending(m_appending, true);
        QTextCursor cursor(m_textView->document());
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(m_loadingText.mid(m_loadedLength));
        cursor.endEditBlock();
    }
    m_loadedLength = int(m_loadingText.size());
    m_viewLength = m_textView->document()->characterCount() - 1;
    {
        const QScopedValueRollback<bool> writing(m_writingDocument, true);
        m_document->setEditorText(editorText());
    }
    scheduleSave();
    Q_EMIT documentChanged();
    m_loadTimer.start(0);
}

void EditorCoordinator::onContentsChanged()
{
    // Moves of the caret reported after this are the user's again. A caret
    // the change left in place (Delete) is judged as one it carried.
    const bool caretStayed = m_caretFollowsEdit && !m_caretMovedByEdit;
    m_caretFollowsEdit = false;
    if (m_pendingEdits.empty() || !m_textView)
        return;
    if (caretStayed)
        settleCaret(CaretMove::Edit);
    {
        const QScopedValueRollback<bool> writing(m_writingDocument, true);
        // The document takes the edits themselves where its line breaks
        // allow it, and the whole text only where they do not.
        bool inStep = true;
        for (const Edit &edit : std::exchange(m_pendingEdits, {}))
            inStep = inStep && m_document->applyEditorEdit(edit.replaced, edit.inserted);
        // (The model holds only the start of a text that is coming in.)
        if (!inStep && m_loading)
            takeTheRestNow();
        else if (!inStep)
            m_document->setEditorText(m_model.text());
    }
    scheduleSave();
    // The slash menu reads the model's text around the caret, which holds
    // only the start of a text that is coming in.
    if (!m_loading)
        slashMenu().checkForTrigger();
    Q_EMIT documentChanged();
    if (m_editGroupDepth == 0)
        m_textView->ensureCursorVisible();
}

void EditorCoordinator::onCursorMoved()
{
    if (!m_textView || m_replacing)
        return;
    QTextCursor cursor = m_textView->textCursor();
    const CaretMove move = m_caretFollowsEdit ? CaretMove::Edit : m_textView->caretMove();
    m_caretMovedByEdit = m_caretMovedByEdit || m_caretFollowsEdit;
    if (move == CaretMove::LineEdge && cursor.hasSelection() && !m_loading) {
        // Shift+Home and Shift+End select the line's visible text, never
        // its hidden prefix or marker comment.
        const TextRange visible = m_model.selectionPolicy().visibleSpan(cursor.position());
        const int position = std::clamp(cursor.position(), visible.location, visible.end());
        if (position != cursor.position()) {
            cursor.setPosition(cursor.anchor());
            cursor.setPosition(position, QTextCursor::KeepAnchor);
            m_textView->setTextCursor(cursor);
            return;
        }
    }
    const TextRange selection { cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart() };
    if (selection == m_model.selection() && m_lastSelection == selection)
        return;
    m_lastSelection = selection;
    tellModelSelection(selection, move);
}

void EditorCoordinator::tellModelSelection(TextRange selection, CaretMove move)
{
    // While a text comes in, the model holds only its start, and only up to
    // the first place edited since: its caret rules apply there and nowhere
    // after it.
    if (m_loading && selection.end() >= std::min(m_model.length(), m_loadEditFrom))
        return;
    m_model.selectionDidChange(selection, move);
}

void EditorCoordinator::textControlActed()
{
    if (!m_textView || m_replacing)
        return;
    const QTextCursor cursor = m_textView->textCursor();
    const TextRange selection { cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart() };
    // Undo and Redo leave the caret where they put it after the change.
    if (selection != m_model.selection())
        settleCaret(CaretMove::Edit);
}

void EditorCoordinator::settleCaret(CaretMove move)
{
    if (!m_textView)
        return;
    const QTextCursor cursor = m_textView->textCursor();
    const TextRange selection { cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart() };
    m_lastSelection = selection;
    tellModelSelection(selection, move);
}

void EditorCoordinator::scheduleSave()
{
    m_saveScheduler->schedule(kSaveDelay,
        [document = QPointer<MarkdownDocument>(m_document), self = QPointer<EditorCoordinator>(this)] {
            if (!document)
                return;
            if (self && self->m_savesHeld) {
                self->m_saveWaiting = true;
                return;
            }
            // Written away from the event loop: a long text would otherwise
            // keep the window from answering while it is converted and
            // written.
            document->saveInBackground([self](const std::optional<DocumentError> &error) {
                if (error && self)
                    Q_EMIT self->saveFailed(*error);
            });
        });
}

void EditorCoordinator::setSaveScheduler(std::unique_ptr<SaveScheduler> scheduler)
{
    m_saveScheduler = std::move(scheduler);
}

void EditorCoordinator::holdSaves(bool held)
{
    m_savesHeld = held;
    if (held || !std::exchange(m_saveWaiting, false))
        return;
    if (m_document->hasUnsavedChanges())
        scheduleSave();
}

void EditorCoordinator::replaceTextFromOutside(const QString &text)
{
    if (!m_textView)
        return;
    // The new text replaces whatever part of the old one is in already, and
    // comes in as a text opened does (a long one in parts, parsed on another
    // thread): its caret is put back once the text is in.
    endLoading();
    const int caret = m_textView->textCursor().position();
    putText(text);
    ensureLayout();
    settleCaret();
    m_caretOnceIn = { caret, m_textView->textCursor().position() };
    if (!m_loading)
        putCaretBack();
}

void EditorCoordinator::putCaretBack()
{
    const std::optional<std::pair<int, int>> caret = std::exchange(m_caretOnceIn, std::nullopt);
    if (!caret || !m_textView)
        return;
    // (Where the user moved it while the text came in, it stays.)
    QTextCursor cursor = m_textView->textCursor();
    if (cursor.position() != caret->second || cursor.hasSelection())
        return;
    cursor.setPosition(std::clamp(caret->first, 0, int(m_model.length())));
    m_textView->setTextCursor(cursor);
    settleCaret();
}

void EditorCoordinator::setRawMode(bool raw)
{
    m_model.setRawMode(raw);
    // Raw mode drops the decorations and blocks as well as the styling.
    if (MarkdownDocumentLayout *documentLayout = layout())
        documentLayout->invalidateAll();
}

void EditorCoordinator::ensureLayout()
{
    if (layout())
        m_textView->showAreaInLayout();
}

qreal EditorCoordinator::containerWidth() const
{
    const MarkdownDocumentLayout *documentLayout = layout();
    return documentLayout && documentLayout->containerWidth() > 0 ? documentLayout->containerWidth() : 600;
}

void EditorCoordinator::refreshTaskCards()
{
    MarkdownDocumentLayout *documentLayout = layout();
    if (!documentLayout || !m_taskMeta || m_model.isRawMode())
        return;
    // Lines not laid out yet ask when they are.
    const std::shared_ptr<const LineMap> map = lineMap();
    QTextDocument *doc = m_textView->document();
    for (const LineMap::Line &line : map->lines) {
        const auto *task = std::get_if<LineMap::TaskBlock>(&line.kind);
        if (!task)
            continue;
        const QTextBlock block = doc->findBlock(line.paragraphRange.location);
        if (!documentLayout->isLaidOut(block))
            continue;
        const auto card = std::dynamic_pointer_cast<TaskBlockLayoutFragment>(documentLayout->fragment(block));
        if (card && card->meta() == m_taskMeta(task->id))
            continue;
        documentLayout->invalidate(line.paragraphRange);
    }
}

ContainerWidth EditorCoordinator::widthFunction() const
{
    return [self = QPointer<const EditorCoordinator>(this)] { return self ? self->containerWidth() : 600.0; };
}

void EditorCoordinator::scheduleEmbedRemeasure()
{
    if (m_remeasureScheduled)
        return;
    m_remeasureScheduled = true;
    QTimer::singleShot(0, this, &EditorCoordinator::remeasureEmbeds);
}

void EditorCoordinator::remeasureEmbeds()
{
    m_remeasureScheduled = false;
    MarkdownDocumentLayout *documentLayout = layout();
    if (!documentLayout)
        return;
    const std::shared_ptr<const LineMap> map = lineMap();
    for (const LineMap::Line &line : map->lines) {
        if (std::holds_alternative<LineMap::Drawing>(line.kind))
            documentLayout->invalidate(line.paragraphRange);
    }
}

// Edits on behalf of the model and the commands.

bool EditorCoordinator::replaceText(TextRange range, const QString &replacement)
{
    // The commands act on the model's text, which holds only the start of a
    // text that is still coming in.
    if (!m_textView || m_textView->isReadOnly() || m_loading)
        return false;
    QTextCursor cursor = m_editGroupDepth > 0 ? m_editGroup : QTextCursor(m_textView->document());
    const int length = int(m_model.length());
    const int start = std::clamp(range.location, 0, length);
    const int end = std::clamp(range.end(), start, length);
    // Each edit is a block of its own on the undo stack, so it never merges
    // with the typing before or after it.
    cursor.beginEditBlock();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
    cursor.endEditBlock();
    return true;
}

void EditorCoordinator::beginEditGroup()
{
    if (!m_textView)
        return;
    if (m_editGroupDepth++ == 0) {
        m_editGroup = QTextCursor(m_textView->document());
        m_editGroup.beginEditBlock();
    }
}

void EditorCoordinator::endEditGroup()
{
    if (m_editGroupDepth == 0)
        return;
    if (--m_editGroupDepth == 0) {
        m_editGroup.endEditBlock();
        m_editGroup = QTextCursor();
        if (m_textView)
            m_textView->ensureCursorVisible();
    }
}

void EditorCoordinator::setSelectedRange(TextRange range)
{
    if (!m_textView)
        return;
    const int length = int(m_model.length());
    const int start = std::clamp(range.location, 0, length);
    const int end = std::clamp(range.end(), start, length);
    QTextCursor cursor = m_textView->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    m_textView->setTextCursor(cursor);
}

void EditorCoordinator::scrollRangeToVisible(TextRange range)
{
    if (!m_textView)
        return;
    const QTextCursor current = m_textView->textCursor();
    if (current.selectionStart() == range.location && current.selectionEnd() == range.end()) {
        m_textView->ensureCursorVisible();
        return;
    }
    QTextCursor cursor(m_textView->document());
    cursor.setPosition(std::clamp(range.location, 0, int(m_model.length())));
    const QRect rect = m_textView->cursorRect(cursor);
    QScrollBar *bar = m_textView->verticalScrollBar();
    if (rect.top() < 0)
        bar->setValue(bar->value() + rect.top());
    else if (rect.bottom() > m_textView->viewport()->height())
        bar->setValue(bar->value() + rect.bottom() - m_textView->viewport()->height());
}

QUrl EditorCoordinator::linkAt(int position) const
{
    const AttributeStore &store = m_model.attributes();
    if (position < 0 || position >= store.length())
        return {};
    const TextAttributes &attributes = store.attributesAt(position);
    return attributes.has(TextAttributes::Link) ? attributes.link : QUrl();
}

bool EditorCoordinator::pasteImage()
{
    return m_screenHost && m_screenHost->pasteImage();
}

bool EditorCoordinator::handleKey(EditorTextView::KeyCommand command)
{
    using KeyCommand = EditorTextView::KeyCommand;
    // Keys are plain while a text comes in (the list and markup rules read
    // lines the model may not hold yet): the text view handles them.
    if (m_loading)
        return false;
    switch (command) {
    case KeyCommand::DeleteBackward:
        return m_model.deleteBackward();
    case KeyCommand::DeleteForward:
        return m_model.deleteForward();
    case KeyCommand::DeleteWordBackward:
    case KeyCommand::DeleteWordForward:
        return deleteWord(command == KeyCommand::DeleteWordForward);
    case KeyCommand::Newline:
        return EditorCommands(m_model).handleNewline();
    case KeyCommand::LineBreak:
        return EditorCommands(m_model).handleLineBreak();
    case KeyCommand::Cancel:
        return EditorCommands(m_model).handleCancel();
    }
    return false;
}

bool EditorCoordinator::deleteWord(bool forward)
{
    if (!m_textView || m_model.isRawMode() || m_textView->textCursor().hasSelection())
        return false;
    // The word the key would take, up to the first hidden markup in it:
    // what is visible goes, hidden markup only as Backspace or Delete
    // would take it.
    QTextCursor cursor = m_textView->textCursor();
    const int caret = cursor.position();
    cursor.movePosition(forward ? QTextCursor::NextWord : QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
    const int reach = cursor.position();
    m_model.restyler().ensureStyled({ std::min(caret, reach), std::abs(reach - caret) });
    const AttributeStore &store = m_model.attributes();
    const auto hidden = [&](int index) { return store.attributesAt(index).has(TextAttributes::Concealed); };
    int stop = caret;
    if (forward) {
        while (stop < reach && stop < store.length() && !hidden(stop))
            ++stop;
    } else {
        while (stop > reach && stop - 1 < store.length() && !hidden(stop - 1))
            --stop;
    }
    if (stop == reach)
        return false;
    if (stop == caret)
        return forward ? m_model.deleteForward() : m_model.deleteBackward();
    const TextRange visible { std::min(stop, caret), std::abs(stop - caret) };
    replaceText(visible, QString());
    return true;
}

// Commands.

void EditorCoordinator::toggleWrap(const QString &marker)
{
    EditorCommands(m_model).toggleWrap(marker);
}

void EditorCoordinator::setHeading(int level)
{
    EditorCommands(m_model).setHeading(level);
}

void EditorCoordinator::toggleChecklist()
{
    EditorCommands(m_model).toggleChecklist();
}

void EditorCoordinator::toggleBullet()
{
    EditorCommands(m_model).toggleBullet();
}

void EditorCoordinator::convertLineToTask()
{
    EditorCommands(m_model).convertLineToTask();
}

void EditorCoordinator::insertEmbed(const QString &path, const QString &alt)
{
    EditorCommands(m_model).insertEmbed(path, alt);
}

void EditorCoordinator::restyleAll()
{
    m_model.restyler().restyle();
}

std::optional<EditorSelection> EditorCoordinator::currentSelection() const
{
    if (!m_textView)
        return std::nullopt;
    const QTextCursor cursor = m_textView->textCursor();
    const TextRange range { cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart() };
    if (range.length == 0 || range.end() > m_model.length())
        return std::nullopt;
    return EditorSelection { m_model.text().mid(range.location, range.length), range };
}

bool EditorCoordinator::replaceExpectedText(
    const QString &expected, TextRange range, const QString &replacement)
{
    if (!m_textView || range.location < 0 || range.length < 0 || range.end() > m_model.length())
        return false;
    if (!isCanonicallyEqual(m_model.text().mid(range.location, range.length), expected))
        return false;
    return replaceText(range, replacement);
}

void EditorCoordinator::appendText(const QString &text)
{
    if (!m_textView)
        return;
    const QString &current = m_model.text();
    const QString separator
        = !current.isEmpty() && !current.endsWith(u'\n') ? QStringLiteral("\n") : QString();
    replaceText({ m_model.length(), 0 }, separator + text + u'\n');
}

SlashMenuController &EditorCoordinator::slashMenu()
{
    if (!m_slashMenu)
        m_slashMenu = std::make_unique<SlashMenuController>(*this);
    return *m_slashMenu;
}

// Laying the lines out.

BlockLayoutInput EditorCoordinator::layoutInput(const QTextBlock &block)
{
    BlockLayoutInput input;
    const int position = block.position();
    const int length = std::max(0, block.length() - 1);
    // Edited while the text comes in: the model does not hold these lines.
    if (m_loading && position + length >= m_loadEditFrom)
        return input;
    // A long text is styled as it is laid out.
    m_model.restyler().ensureStyled({ position, std::max(length, 1) });
    const AttributeStore &store = m_model.attributes();
    const int end = std::min(position + length, store.length());
    for (int i = position; i < end;) {
        TextRange run;
        const TextAttributes &attributes = store.attributesAt(i, &run);
        const int stop = std::min(run.end(), end);
        input.formats.append({ i - position, stop - i, charFormat(attributes) });
        if (attributes.has(TextAttributes::Concealed))
            input.concealed.push_back({ i - position, stop - i });
        i = std::max(stop, i + 1);
    }
    const TextAttributes &paragraph
        = position < store.length() ? store.attributesAt(position) : m_model.typingAttributes();
    if (paragraph.has(TextAttributes::Paragraph))
        input.geometry = paragraph.paragraph;

    if (m_model.isRawMode())
        return input;
    const std::shared_ptr<const LineMap> map = lineMap();
    const LineMap::Line *line = map->line(position);
    if (!line)
        return input;
    input.fragment = fragmentFor(*line);

    PresentationBuilder::Inputs inputs;
    inputs.lineMap = map.get();
    inputs.theme = &theme();
    inputs.revealedTableGroup = m_model.reveal().revealedTableGroup();
    inputs.containerWidth = containerWidth();
    inputs.document = m_document;
    if (m_screenHost) {
        inputs.isDrawingAsset
            = [host = m_screenHost](const QString &path) { return host->isDrawingAsset(path); };
        inputs.canEditDrawing = m_screenHost->canEditDrawing();
        inputs.canConvertDrawing = m_screenHost->canConvertDrawing();
    }
    const ParagraphStyle body = theme().bodyAttributes().paragraph;
    inputs.bodySpacingBelow = body.lineSpacing + body.spacingAfter;
    input.presentation = PresentationBuilder::presentation(line->paragraphRange, inputs);
    return input;
}

std::shared_ptr<LayoutFragment> EditorCoordinator::fragmentFor(const LineMap::Line &line)
{
    const TextRange paragraph = line.paragraphRange;
    return std::visit(Overloaded {
                          [&](const LineMap::Checklist &item) -> std::shared_ptr<LayoutFragment> {
                              return std::make_shared<ChecklistLayoutFragment>(item.isDone);
                          },
                          [&](const LineMap::TaskBlock &task) -> std::shared_ptr<LayoutFragment> {
                              std::optional<TaskBlockMetadata> meta;
                              if (m_taskMeta)
                                  meta = m_taskMeta(task.id);
                              return std::make_shared<TaskBlockLayoutFragment>(
                                  task.isDone, std::move(meta), widthFunction());
                          },
                          [&](const LineMap::Bullet &) -> std::shared_ptr<LayoutFragment> {
                              return std::make_shared<BulletLayoutFragment>();
                          },
                          [&](const LineMap::Blockquote &quote) -> std::shared_ptr<LayoutFragment> {
                              return std::make_shared<BlockquoteLayoutFragment>(quote.depth);
                          },
                          [&](const LineMap::CodeFence &fence) -> std::shared_ptr<LayoutFragment> {
                              // A fence that shows its source shows the language
                              // itself; the label would only cover it.
                              const bool revealed = m_model.reveal().isRevealed(paragraph);
                              return std::make_shared<CodeBlockLineFragment>(
                                  PresentationBuilder::startsGroup(paragraph, fence.blockRange),
                                  PresentationBuilder::endsGroup(paragraph, fence.blockRange),
                                  revealed ? std::nullopt : *fence.language, widthFunction());
                          },
                          [&](const LineMap::CodeLine &code) -> std::shared_ptr<LayoutFragment> {
                              return std::make_shared<CodeBlockLineFragment>(
                                  PresentationBuilder::startsGroup(paragraph, code.blockRange),
                                  PresentationBuilder::endsGroup(paragraph, code.blockRange), code.language,
                                  widthFunction());
                          },
                          [&](const LineMap::ThematicBreak &) -> std::shared_ptr<LayoutFragment> {
                              return std::make_shared<ThematicBreakLayoutFragment>(widthFunction());
                          },
                          [](const auto &) -> std::shared_ptr<LayoutFragment> { return nullptr; },
                      },
        line.kind);
}

FragmentPaintContext EditorCoordinator::paintContext() const
{
    const DSAppearance appearance = dsAppearance(m_textView);
    return { appearance, dsAccent(m_textView).nsAccent().resolve(appearance) };
}

QColor EditorCoordinator::color(EditorColor role) const
{
    const DSAppearance appearance = dsAppearance(m_textView);
    const DSAccent &accent = dsAccent(m_textView);
    switch (role) {
    case EditorColor::TextPrimary:
        return DSNSColor::textPrimary().resolve(appearance);
    case EditorColor::TextSecondary:
        return DSNSColor::textSecondary().resolve(appearance);
    case EditorColor::TextMuted:
        return DSNSColor::textMuted().resolve(appearance);
    case EditorColor::Accent:
        return accent.nsAccent().resolve(appearance);
    case EditorColor::TextAccent:
        return accent.nsTextAccent().resolve(appearance);
    case EditorColor::TagBackground:
        return EditorTheme::tagBackgroundFor(accent.nsAccent().resolve(appearance), appearance.isDark());
    case EditorColor::CodeBackground:
        return DSNSColor::secondaryBackground().resolve(appearance);
    case EditorColor::CodeBorder:
        return DSNSColor::separator().resolve(appearance);
    case EditorColor::QuoteBar:
        return DSNSColor::separatorStrong().resolve(appearance);
    case EditorColor::Clear:
        break;
    }
    return Qt::transparent;
}

QTextCharFormat EditorCoordinator::charFormat(const TextAttributes &attributes) const
{
    const bool concealed = attributes.has(TextAttributes::Concealed);
    const EditorFont font = concealed          ? EditorFont::Concealed
        : attributes.has(TextAttributes::Font) ? attributes.font
                                               : EditorFont::Body;
    const EditorColor foreground = concealed         ? EditorColor::Clear
        : attributes.has(TextAttributes::Foreground) ? attributes.foreground
                                                     : EditorColor::TextPrimary;
    const bool hasBackground = !concealed && attributes.has(TextAttributes::Background);
    const bool underline = !concealed && attributes.has(TextAttributes::Underline) && attributes.underline;
    const bool strike
        = !concealed && attributes.has(TextAttributes::Strikethrough) && attributes.strikethrough;
    const quint64 key = quint64(font) | quint64(foreground) << 8
        | quint64(hasBackground ? attributes.background : EditorColor::Clear) << 16
        | quint64(hasBackground) << 24 | quint64(underline) << 25 | quint64(strike) << 26;
    const auto found = m_formats.constFind(key);
    if (found != m_formats.constEnd())
        return *found;

    if (concealed) {
        const QTextCharFormat hidden = concealedFormat(theme().bodyFont);
        m_formats.insert(key, hidden);
        return hidden;
    }
    QTextCharFormat format;
    format.setFont(theme().font(font), QTextCharFormat::FontPropertiesAll);
    format.setForeground(color(foreground));
    if (hasBackground)
        format.setBackground(color(attributes.background));
    format.setFontUnderline(underline);
    format.setFontStrikeOut(strike);
    m_formats.insert(key, format);
    return format;
}

void EditorCoordinator::appearanceChanged()
{
    // Text colours are resolved into the formats; the decorations resolve
    // theirs while they draw.
    m_formats.clear();
    if (MarkdownDocumentLayout *documentLayout = layout())
        documentLayout->invalidateAll();
}

bool EditorCoordinator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_textView
        && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
            || event->type() == dsAccentChangeEvent()))
        appearanceChanged();
    return QObject::eventFilter(watched, event);
}

} // namespace kelvo
