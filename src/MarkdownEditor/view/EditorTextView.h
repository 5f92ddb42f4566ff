#pragma once

#include "MarkdownEditor/core/CaretMove.h"

#include <QTextEdit>
#include <QUrl>
#include <functional>
#include <memory>

namespace kelvo {

class CheckableLineFragment;
class MarkdownDocumentLayout;
class TaskBlockLayoutFragment;
struct LineMap;

// The editor's text widget: a plain-text QTextEdit over the Markdown source
// that turns clicks on checkboxes, task cards, table rows and drawing blocks
// into editor actions, opens links on Ctrl+click (web and mail links only,
// and the program's own tag links), offers a paste to the host before it
// pastes text, routes Return, Shift+Return, Backspace, Delete and Escape to
// the editor first, tells the editor how each move of the caret came about,
// and reports changes of its width. The keyboard only ever writes "\n" as a
// line break (never a line separator).
//
// Each function is set by the editor that owns the view and may be empty;
// a click that lands on a checkbox or card is taken even when its function
// is empty, so it never moves the caret. Main thread only.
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

    explicit EditorTextView(QWidget *parent = nullptr);
    ~EditorTextView() override;

    // A click on a checkbox or a task card, with the fragment and the offset
    // of its line's start in the text.
    std::function<void(const std::shared_ptr<CheckableLineFragment> &, int linePosition)> onCheckboxClick;
    std::function<void(const std::shared_ptr<TaskBlockLayoutFragment> &, int linePosition)> onTaskBlockClick;
    std::function<void(const QString &path, DrawingAction action)> onDrawingAction;
    std::function<std::shared_ptr<const LineMap>()> lineMapProvider;
    std::function<bool()> onPasteImage;
    std::function<void()> onWidthChange;
    // The editor's answer to a key: true when it handled the key.
    std::function<bool(KeyCommand)> onKeyCommand;
    // The link at a position of the text, if any.
    std::function<QUrl(int position)> linkAt;
    // Where the links the policy allows go: http, https and mailto links to
    // the desktop (QDesktopServices when unset), the program's tag links
    // ("kelvo-tag:") to the host, which reads the tag from them.
    std::function<void(const QUrl &)> openExternalLink;
    std::function<void(const QUrl &)> onOpenTagLink;

    MarkdownDocumentLayout *documentLayout() const;
    // The width last reported through onWidthChange.
    int lastLayoutWidth() const { return m_lastLayoutWidth; }

    // Whether a link may be opened at all, and whether it is a tag link.
    static bool isOpenableLink(const QUrl &url);
    static bool isTagLink(const QUrl &url);
    // Follows a link by the policy above; false when it refused.
    bool activateLink(const QUrl &url);

    // A point of the viewport in document coordinates.
    QPointF documentPoint(QPointF viewportPoint) const;

    // How the caret move being handled now came about: Step while a key
    // moves it by a character or word left or right, LineEdge while Home
    // or End moves it, Place otherwise (clicks, other keys, programs).
    CaretMove caretMove() const { return m_caretMove; }

protected:
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool handleBlockClick(QPointF point);
    bool m_dropping = false;
    CaretMove m_caretMove = CaretMove::Place;
    int m_lastLayoutWidth = 0;
};

} // namespace kelvo
