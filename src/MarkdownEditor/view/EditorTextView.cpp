#include "MarkdownEditor/view/EditorTextView.h"

#include "MarkdownEditor/core/LineMap.h"
#include "MarkdownEditor/view/MarkdownDocumentLayout.h"
#include "MarkdownEditor/view/TaskBlockLayoutFragment.h"

#include <QDesktopServices>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>

namespace kelvo {

EditorTextView::EditorTextView(QWidget *parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    // The layout learns what is shown before it is painted: lines far down
    // a long text are laid out only once the view goes there.
    connect(document(), &QTextDocument::documentLayoutChanged, this, &EditorTextView::watchLayout);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorTextView::showAreaInLayout);
}

EditorTextView::~EditorTextView() = default;

MarkdownDocumentLayout *EditorTextView::documentLayout() const
{
    return qobject_cast<MarkdownDocumentLayout *>(document()->documentLayout());
}

QPointF EditorTextView::documentPoint(QPointF viewportPoint) const
{
    return viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void EditorTextView::watchLayout()
{
    if (MarkdownDocumentLayout *layout = documentLayout()) {
        connect(layout, &MarkdownDocumentLayout::shownTextMoved, this, &EditorTextView::keepShownText,
            Qt::UniqueConnection);
        showAreaInLayout();
    }
}

void EditorTextView::showAreaInLayout()
{
    if (MarkdownDocumentLayout *layout = documentLayout())
        layout->showArea(verticalScrollBar()->value(), viewport()->height());
}

void EditorTextView::keepShownText(int dy)
{
    // Lines above the view were laid out and changed height: the view
    // follows the text it shows.
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->value() + dy);
}

bool EditorTextView::isOpenableLink(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid()
        && (scheme == u"http" || scheme == u"https" || scheme == u"mailto" || isTagLink(url));
}

bool EditorTextView::isTagLink(const QUrl &url)
{
    return url.scheme() == u"kelvo-tag";
}

bool EditorTextView::activateLink(const QUrl &url)
{
    if (!isOpenableLink(url))
        return false;
    if (isTagLink(url)) {
        Q_EMIT tagLinkActivated(url);
        return true;
    }
    QDesktopServices::openUrl(url);
    return true;
}

bool EditorTextView::handleBlockClick(QPointF point)
{
    MarkdownDocumentLayout *layout = documentLayout();
    if (!layout)
        return false;
    const QTextBlock block = layout->blockAt(point);
    if (!block.isValid())
        return false;
    const QRectF box = layout->blockBox(block);

    if (const std::optional<BlockPresentation> &shown = layout->presentation(block);
        shown && shown->drawing()) {
        const QRectF rect = layout->presentationRect(block);
        switch (shown->drawing()->actionAt(rect, point)) {
        case DrawingBlockView::Action::Edit:
            Q_EMIT drawingActionRequested(shown->embedPath, DrawingAction::Edit);
            return true;
        case DrawingBlockView::Action::Convert:
            Q_EMIT drawingActionRequested(shown->embedPath, DrawingAction::Convert);
            return true;
        case DrawingBlockView::Action::None:
            break;
        }
    }

    const std::shared_ptr<LayoutFragment> fragment = layout->fragment(block);
    if (const auto checkable = std::dynamic_pointer_cast<CheckableLineFragment>(fragment)) {
        const QPointF local = point - box.topLeft();
        if (checkable->checkboxRect().adjusted(-5, -5, 5, 5).contains(local)) {
            Q_EMIT checkboxClicked(block.position());
            return true;
        }
        if (const auto card = std::dynamic_pointer_cast<TaskBlockLayoutFragment>(checkable);
            card && card->hitsCard(local)) {
            Q_EMIT taskCardClicked(block.position());
            return true;
        }
    }

    // A click on a table row puts the caret at the start of its line, which
    // shows the table's source.
    if (m_host) {
        const std::shared_ptr<const LineMap> map = m_host->lineMap();
        const int offset = block.position();
        if (map && offset >= 0 && offset <= map->sourceLength) {
            const LineMap::Line *line = map->line(offset);
            if (line && std::holds_alternative<LineMap::TableRow>(line->kind)) {
                QTextCursor cursor = textCursor();
                cursor.setPosition(line->paragraphRange.location);
                setTextCursor(cursor);
                setFocus(Qt::MouseFocusReason);
                return true;
            }
        }
    }
    return false;
}

std::optional<int> EditorTextView::taskTitleAt(QPointF point) const
{
    MarkdownDocumentLayout *layout = documentLayout();
    if (!layout)
        return std::nullopt;
    const QTextBlock block = layout->blockAt(point);
    if (!block.isValid())
        return std::nullopt;
    const auto card = std::dynamic_pointer_cast<TaskBlockLayoutFragment>(layout->fragment(block));
    if (!card || !card->hitsTitle(point - layout->blockBox(block).topLeft()))
        return std::nullopt;
    return block.position();
}

void EditorTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPointF point = documentPoint(event->position());
        if (handleBlockClick(point)) {
            event->accept();
            return;
        }
        // A click in a task's title puts the caret there as in any line, and
        // then shows that task (the caret first: the details may take room
        // from the text and move the lines).
        const std::optional<int> title = taskTitleAt(point);
        if (title && !(event->modifiers() & Qt::ControlModifier)) {
            QTextEdit::mousePressEvent(event);
            Q_EMIT taskTitleClicked(*title);
            return;
        }
        // Ctrl+click follows a link; a plain click edits it.
        if ((event->modifiers() & Qt::ControlModifier) && m_host && documentLayout()) {
            const int position = documentLayout()->hitTest(point, Qt::ExactHit);
            const QUrl url = position >= 0 ? m_host->linkAt(position) : QUrl();
            if (!url.isEmpty()) {
                activateLink(url);
                event->accept();
                return;
            }
        }
    }
    QTextEdit::mousePressEvent(event);
}

namespace {

std::optional<EditorTextView::KeyCommand> keyCommand(QKeyEvent *event)
{
    using KeyCommand = EditorTextView::KeyCommand;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (isReturn && modifiers == Qt::NoModifier)
        return KeyCommand::Newline;
    if ((isReturn && modifiers == Qt::ShiftModifier) || event->matches(QKeySequence::InsertLineSeparator))
        return KeyCommand::LineBreak;
    // Shift+Backspace is Backspace to the text control as well.
    if (event->key() == Qt::Key_Backspace && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier))
        return KeyCommand::DeleteBackward;
    if (event->key() == Qt::Key_Delete && modifiers == Qt::NoModifier)
        return KeyCommand::DeleteForward;
    if (event->matches(QKeySequence::DeleteStartOfWord))
        return KeyCommand::DeleteWordBackward;
    if (event->matches(QKeySequence::DeleteEndOfWord))
        return KeyCommand::DeleteWordForward;
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier)
        return KeyCommand::Cancel;
    return std::nullopt;
}

CaretMove caretMoveOf(QKeyEvent *event)
{
    using K = QKeySequence::StandardKey;
    for (const K key : { K::MoveToNextChar, K::MoveToPreviousChar, K::MoveToNextWord, K::MoveToPreviousWord })
        if (event->matches(key))
            return CaretMove::Step;
    for (const K key : { K::MoveToStartOfLine, K::MoveToEndOfLine, K::MoveToStartOfBlock, K::MoveToEndOfBlock,
             K::SelectStartOfLine, K::SelectEndOfLine, K::SelectStartOfBlock, K::SelectEndOfBlock })
        if (event->matches(key))
            return CaretMove::LineEdge;
    return CaretMove::Place;
}

} // namespace

EditorTextView::CaretPlace EditorTextView::caretPlace() const
{
    return { textCursor().position(), document()->revision(), verticalScrollBar()->value() };
}

void EditorTextView::keepRoomAroundCaret(const CaretPlace &before)
{
    const CaretPlace after = caretPlace();
    if (after.position == before.position && after.revision == before.revision
        && after.scroll == before.scroll)
        return; // a modifier, or a key that did nothing
    // Only a caret whose line shows (the view may have been scrolled away
    // from it); the base view scrolls a caret into view until its last row
    // of pixels lies on the edge, or its first row at the top. A line's
    // height under it (or, going up, above it), as far as the text lets the
    // view scroll: the top of the text shows its margin again.
    // The lines around the caret are laid out before it is measured, and
    // it is measured again after each scroll: laying out a line shown for
    // the first time can move the ones below it by its difference from the
    // height it was estimated at.
    showAreaInLayout();
    QScrollBar *bar = verticalScrollBar();
    for (int round = 0; round < 3; ++round) {
        const QRect caret = cursorRect();
        const int height = viewport()->height();
        const int room = caret.height();
        if (caret.top() < 0 || caret.top() >= height || height < 3 * room)
            return;
        const int missingBelow = caret.bottom() + 1 + room - height;
        const int missingAbove = room - caret.top();
        // Within a line of the end it goes to, the view goes all the way:
        // the text's own margin shows whole.
        const int was = bar->value();
        if (missingBelow > 0) {
            const int target = was + missingBelow;
            bar->setValue(target > bar->maximum() - room ? bar->maximum() : target);
        } else if (missingAbove > 0) {
            const int target = was - missingAbove;
            bar->setValue(target < bar->minimum() + room ? bar->minimum() : target);
        }
        if (bar->value() == was)
            return;
    }
}

void EditorTextView::inputMethodEvent(QInputMethodEvent *event)
{
    const CaretPlace before = caretPlace();
    QTextEdit::inputMethodEvent(event);
    keepRoomAroundCaret(before);
}

bool EditorTextView::actOnCaretLine(bool other)
{
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const int lineStart = block.position();
    const int lineEnd = lineStart + block.length() - 1;
    // The link the caret stands in, or just after.
    if (!other && m_host) {
        for (const int at : { cursor.position(), cursor.position() - 1 }) {
            if (at < lineStart || at >= lineEnd)
                continue;
            if (const QUrl url = m_host->linkAt(at); !url.isEmpty()) {
                activateLink(url);
                return true;
            }
        }
    }
    // A drawing's buttons: the line's own, or those of the drawing the
    // caret stands beside (the caret passes a drawing's line: it stops at
    // the end of the line before and the start of the line after).
    const auto drawingAction = [this, other](const QTextBlock &line) {
        MarkdownDocumentLayout *layout = documentLayout();
        const std::optional<BlockPresentation> *shown
            = layout && line.isValid() ? &layout->presentation(line) : nullptr;
        if (!shown || !*shown || !(*shown)->drawing())
            return false;
        const DrawingBlockView &drawing = *(*shown)->drawing();
        if (other ? drawing.canConvert() : drawing.canEdit())
            Q_EMIT drawingActionRequested(
                (*shown)->embedPath, other ? DrawingAction::Convert : DrawingAction::Edit);
        return true;
    };
    if (drawingAction(block))
        return true;
    // The line's checkbox, or its task card.
    const std::shared_ptr<const LineMap> map = m_host ? m_host->lineMap() : nullptr;
    const LineMap::Line *line = map && lineStart <= map->sourceLength ? map->line(lineStart) : nullptr;
    if (line && std::holds_alternative<LineMap::TaskBlock>(line->kind)) {
        if (other)
            Q_EMIT taskCardClicked(lineStart);
        else
            Q_EMIT checkboxClicked(lineStart);
        return true;
    }
    if (line && std::holds_alternative<LineMap::Checklist>(line->kind) && !other) {
        Q_EMIT checkboxClicked(lineStart);
        return true;
    }
    return (cursor.position() == lineStart && drawingAction(block.previous()))
        || (cursor.position() == lineEnd && drawingAction(block.next()));
}

void EditorTextView::keyPressEvent(QKeyEvent *event)
{
    const CaretPlace before = caretPlace();
    const auto keepRoom = qScopeGuard([this, &before] { keepRoomAroundCaret(before); });
    // Ctrl+Return (and with Shift) does on the caret's line what a click does
    // on its block; on a line with nothing to act on it writes nothing.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))) {
        actOnCaretLine(modifiers.testFlag(Qt::ShiftModifier));
        event->accept();
        return;
    }
    const std::optional<KeyCommand> command = keyCommand(event);
    if (command && !isReadOnly()) {
        if (m_host && m_host->handleKey(*command)) {
            // As for the keys the text control handles itself: the caret
            // stays in view (Return at the bottom of the window).
            ensureCursorVisible();
            event->accept();
            return;
        }
        if (*command == KeyCommand::LineBreak) {
            // Without an editor to ask, still a plain line break.
            textCursor().insertText(QStringLiteral("\n"));
            ensureCursorVisible();
            event->accept();
            return;
        }
    }
    m_caretMove = caretMoveOf(event);
    QTextEdit::keyPressEvent(event);
    m_caretMove = CaretMove::Place;
    if (m_host)
        m_host->textControlActed();
}

void EditorTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QTextEdit::contextMenuEvent(event);
    if (m_host)
        m_host->textControlActed();
}

void EditorTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    showAreaInLayout();
    if (width() != m_lastLayoutWidth) {
        m_lastLayoutWidth = width();
        Q_EMIT layoutWidthChanged();
    }
}

void EditorTextView::insertFromMimeData(const QMimeData *source)
{
    // The host may take a paste (an image) before it becomes text; a drop
    // is not a paste.
    if (!m_dropping && m_host && m_host->pasteImage())
        return;
    if (!source || !source->hasText())
        return;
    // Pasted Windows or old Mac line breaks would each become a break of
    // their own in the document; the Markdown source gets "\n".
    QString text = source->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    textCursor().insertText(text);
}

void EditorTextView::dropEvent(QDropEvent *event)
{
    m_dropping = true;
    QTextEdit::dropEvent(event);
    m_dropping = false;
}

bool EditorTextView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // The drawing blocks' buttons name what they do.
        auto *help = static_cast<QHelpEvent *>(event);
        if (MarkdownDocumentLayout *layout = documentLayout()) {
            const QPointF point = documentPoint(help->pos());
            const QTextBlock block = layout->blockAt(point);
            const std::optional<BlockPresentation> &shown = layout->presentation(block);
            if (shown && shown->drawing()) {
                const QRectF rect = layout->presentationRect(block);
                if (shown->drawing()->convertButtonRect(rect).contains(point)) {
                    QToolTip::showText(help->globalPos(), tr("Convert drawing to text with AI"), this);
                    return true;
                }
                if (shown->drawing()->editButtonRect(rect).contains(point)) {
                    QToolTip::showText(help->globalPos(), tr("Edit drawing"), this);
                    return true;
                }
            }
        }
    }
    return QTextEdit::viewportEvent(event);
}

} // namespace kelvo
