#pragma once

#include "MarkdownEditor/core/CaretMove.h"

#include <QTextEdit>
#include <QUrl>
#include <memory>
#include <optional>

namespace kelvo {

class CheckableLineFragment;
class MarkdownDocumentLayout;
class TaskBlockLayoutFragment;
struct LineMap;

// The editor's text widget: a plain-text QTextEdit over the Markdown source
// that turns clicks on checkboxes, task cards, table rows and drawing blocks
// into editor actions, opens links on Ctrl+click (web and mail links only,
// and the program's own tag links), gives each of those clicks a key on the
// caret's line (Ctrl+Return: the link at the caret, else the checkbox of a
// checklist item or task card, else the Edit of the drawing the caret stands
// beside; Ctrl+Shift+Return: the task card's task, or the drawing's
// Convert), offers a paste to the host before it pastes text, routes Return,
// Shift+Return, Backspace, Delete and Escape to the editor first, tells the
// editor how each move of the caret came about, and reports changes of its
// width. The keyboard only ever writes "\n" as a
// line break (never a line separator).
//
// A key or typed input that edits the text, moves the caret or scrolls the
// view leaves a line's height of room below the caret (above it when it went
// up), as far as the text reaches: typing at the end of a long note never
// puts the line on the view's bottom edge, and going back to the start shows
// the text's top margin.
//
// The editor that owns the view answers its questions (Host) and hears of
// the clicks through signals. A click that lands on a checkbox or card is
// taken even when nothing listens, so it never moves the caret. Main thread
// only.
class EditorTextView final : public QTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorTextView)

public:
    enum class KeyCommand {
        Newline, // Return
        LineBreak, // Shift+Return
        DeleteBackward, // Backspace
        DeleteForward, // Delete
        DeleteWordBackward, // Ctrl+Backspace
        DeleteWordForward, // Ctrl+Delete
        Cancel, // Escape
    };
    enum class DrawingAction { Edit, Convert };

    // What the view asks the editor that owns it. Without a host no key
    // goes to an editor, no table row takes a click, no link is found and
    // every paste is text.
    class Host
    {
    public:
        virtual ~Host() = default;
        // The editor's answer to a key: true when it handled the key.
        virtual bool handleKey(KeyCommand command) = 0;
        // The current line map of the text (may be null).
        virtual std::shared_ptr<const LineMap> lineMap() = 0;
        // The link at a position of the text, if any.
        virtual QUrl linkAt(int position) const = 0;
        // Asked first on paste: true when the host inserted an image.
        virtual bool pasteImage() = 0;
        // The text control has handled a key or a context menu on its own.
        // Undo and Redo put the caret back where the change was only after
        // the text has changed, and say nothing when that is where it stood
        // before: the selection may differ from the one last reported.
        virtual void textControlActed() = 0;
    };

    explicit EditorTextView(QWidget *parent = nullptr);
    ~EditorTextView() override;

    // The host must outlive the view or be unset before it goes.
    void setHost(Host *host) { m_host = host; }

    MarkdownDocumentLayout *documentLayout() const;
    // The width last reported through layoutWidthChanged.
    int lastLayoutWidth() const { return m_lastLayoutWidth; }

    // Whether a link may be opened at all, and whether it is a tag link.
    static bool isOpenableLink(const QUrl &url);
    static bool isTagLink(const QUrl &url);
    // Follows a link by the policy: http, https and mailto links go to the
    // desktop (QDesktopServices), the program's tag links ("kelvo-tag:") to
    // tagLinkActivated. False when it refused.
    bool activateLink(const QUrl &url);

    // A point of the viewport in document coordinates.
    QPointF documentPoint(QPointF viewportPoint) const;
    // Tells the layout what the view shows now, which lays it out.
    void showAreaInLayout();

    // How the caret move being handled now came about: Step while a key
    // moves it by a character or word left or right, LineEdge while Home
    // or End moves it, Place otherwise (clicks, other keys, programs).
    CaretMove caretMove() const { return m_caretMove; }

Q_SIGNALS:
    // A click on a checkbox or a task card, with the offset of its line's
    // start in the text.
    void checkboxClicked(int linePosition);
    void taskCardClicked(int linePosition);
    // A click in a task card's title, once the caret went where it landed.
    void taskTitleClicked(int linePosition);
    // A click on one of a drawing block's buttons.
    void drawingActionRequested(const QString &path, kelvo::EditorTextView::DrawingAction action);
    // A tag link was followed; the host reads the tag from it.
    void tagLinkActivated(const QUrl &link);
    // The view's width changed (see lastLayoutWidth).
    void layoutWidthChanged();

protected:
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool handleBlockClick(QPointF point);
    // Ctrl+Return (`other`: with Shift) on the caret's line; false when the
    // line has nothing to act on.
    bool actOnCaretLine(bool other);
    // The start of the task line whose title lies at point, if any.
    std::optional<int> taskTitleAt(QPointF point) const;
    void watchLayout();
    void keepShownText(int dy);
    // What a key or input found, and the room it leaves round the caret.
    struct CaretPlace
    {
        int position = 0;
        int revision = 0;
        int scroll = 0;
    };
    CaretPlace caretPlace() const;
    void keepRoomAroundCaret(const CaretPlace &before);
    Host *m_host = nullptr;
    bool m_dropping = false;
    CaretMove m_caretMove = CaretMove::Place;
    int m_lastLayoutWidth = 0;
};

} // namespace kelvo
