/*
 * Opens a popup menu for a "/" that starts a paragraph and replaces that "/" with the chosen
 * markup. checkForTrigger() tests the latest edit and defers showMenu() to the event loop;
 * showMenu() builds the menu from items() and records where the "/" stands. A triggered action
 * hands its string to applyItem(), which maps it back through command() and edits the text through
 * the coordinator. The text can change between these steps, so each step checks the recorded
 * position again.
 */
#include "MarkdownEditor/view/SlashMenuController.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSymbol.h"
#include "MarkdownEditor/core/EditorCommands.h"
#include "MarkdownEditor/core/LineMapBuilder.h"
#include "MarkdownEditor/core/SelectionPolicy.h"
#include "MarkdownEditor/view/EditorCoordinator.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

namespace kelvo {

// One table serves both the menu and the lookup in command(), so the raw values must differ from
// each other. The titles are only marked for translation here; showMenu() translates them under
// the same context each time it builds the menu.
const std::array<SlashMenuController::Item, 8> &SlashMenuController::items()
{
    static const std::array<Item, 8> all { {
        { Command::Heading1, "heading1", QT_TRANSLATE_NOOP("SlashMenuController", "Heading 1"),
            "textformat.size.larger" },
        { Command::Heading2, "heading2", QT_TRANSLATE_NOOP("SlashMenuController", "Heading 2"),
            "textformat.size" },
        { Command::Heading3, "heading3", QT_TRANSLATE_NOOP("SlashMenuController", "Heading 3"),
            "textformat.size.smaller" },
        { Command::Bold, "bold", QT_TRANSLATE_NOOP("SlashMenuController", "Bold"), "bold" },
        { Command::Italic, "italic", QT_TRANSLATE_NOOP("SlashMenuController", "Italic"), "italic" },
        { Command::BulletList, "bulletList", QT_TRANSLATE_NOOP("SlashMenuController", "Bulleted list"),
            "list.bullet" },
        { Command::Checklist, "checklist", QT_TRANSLATE_NOOP("SlashMenuController", "Checklist"),
            "checklist" },
        { Command::Task, "task", QT_TRANSLATE_NOOP("SlashMenuController", "Task"), "checkmark.circle" },
    } };
    return all;
}

// Compares the whole string, case included: "bold" is found, "Bold" gives no command.
std::optional<SlashMenuController::Command> SlashMenuController::command(const QString &rawValue)
{
    for (const Item &item : items()) {
        if (rawValue == QLatin1StringView(item.rawValue))
            return item.command;
    }
    return std::nullopt;
}

SlashMenuController::SlashMenuController(EditorCoordinator &coordinator)
    : m_coordinator(coordinator)
{ }

SlashMenuController::~SlashMenuController()
{
    // The menu's parent is the text view, not this controller, so it would outlive the controller.
    // If the menu has already gone, the QPointer is null and the delete does nothing.
    delete m_menu;
}

QMenu *SlashMenuController::menu() const
{
    return m_menu;
}

void SlashMenuController::checkForTrigger()
{
    EditorTextView *view = m_coordinator.textView();
    if (!view || m_coordinator.isRawMode() || !view->isVisible())
        return;
    EditorTextModel &model = m_coordinator.model();
    const TextRange selection = model.selection();
    if (selection.length != 0 || selection.location < 1)
        return;
    const QString &text = model.text();
    // Keeps the caret inside the text for the lookups below.
    const int caret = std::min(selection.location, model.length());
    const int start = LineMapBuilder::paragraphRangeAt(text, caret).location;
    // For "ab\n/" with the caret at 4, the paragraph starts at 3 and 4 == 3 + 1. The caret is
    // tested first: as it is at most the text's length, a match also means that start is a valid
    // index.
    if (caret != start + 1 || text.at(start) != u'/')
        return;
    // Only the change that typed the "/" opens the menu, not a change made
    // elsewhere while the caret happens to stand there.
    const std::optional<EditorCoordinator::Edit> &edit = m_coordinator.lastEdit();
    // The inserted text must end exactly at the caret: "/" put in at 3 gives 3 + 1 = 4. A longer
    // insertion that ends in a "/" at the start of a line passes as well.
    if (!edit || !edit->inserted.endsWith(u'/') || edit->replaced.location + edit->inserted.size() != caret)
        return;
    // Runs after control is back in the event loop, so the menu does not open in the middle of the
    // text change. With this as the context, the call is dropped if the controller is destroyed
    // first.
    QTimer::singleShot(0, this, [this, start] { showMenu(start); });
}

void SlashMenuController::showMenu(int slashLocation)
{
    EditorTextView *view = m_coordinator.textView();
    if (!view || slashLocation < 0 || slashLocation >= m_coordinator.model().length())
        return;
    QTextCursor cursor(view->document());
    cursor.setPosition(slashLocation);
    const QRect slash = view->cursorRect(cursor);
    if (!view->window() || !slash.isValid())
        return;

    // Only one menu exists at a time. A menu that closes deletes itself through WA_DeleteOnClose,
    // which also clears the QPointer.
    delete m_menu;
    m_menu = new QMenu(view);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    const DSAppearance appearance = dsAppearance(view);
    const QColor ink = DSColor::textSecondary().resolve(appearance);
    for (const Item &item : items()) {
        const QString title = QCoreApplication::translate("SlashMenuController", item.title);
        QAction *action = m_menu->addAction(
            QIcon(DSSymbol::pixmap(QString::fromLatin1(item.symbol), 13, ink, view->devicePixelRatioF())),
            title);
        action->setData(QString::fromLatin1(item.rawValue));
        action->setToolTip(title);
        // The action belongs to the menu and the lambda runs from its own signal, so the captured
        // pointer is valid there.
        connect(action, &QAction::triggered, this, [this, action] { applyItem(action->data().toString()); });
    }
    // Recorded before the menu appears, because applyItem() does nothing without it. popup()
    // returns at once, and the choice arrives later through the actions.
    m_pendingSlashLocation = slashLocation;
    m_menu->popup(menuPosition(slash, m_menu->sizeHint()));
    Q_EMIT menuShown(m_menu);
}

// Under the line that holds the "/", starting at the "/"; above the line
// when the window has no room for the menu below it, and moved left where
// it would pass the window's right edge.
QPoint SlashMenuController::menuPosition(const QRect &slash, const QSize &menu) const
{
    EditorTextView *view = m_coordinator.textView();
    QWidget *window = view->window();
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    QPoint at = view->viewport()->mapToGlobal(QPoint(slash.left(), slash.bottom() + 4));
    // With the "/" from y 600 to 618 and a menu 250 high, the menu would end at 622 + 250 = 872.
    // In a window that ends at 799 it moves up to 600 - 4 - 250 = 346. If that passes the window's
    // top, it stays below the line.
    if (at.y() + menu.height() > frame.bottom()) {
        const QPoint above = view->viewport()->mapToGlobal(QPoint(slash.left(), slash.top() - 4 - menu.height()));
        if (above.y() >= frame.top())
            at = above;
    }
    // A menu wider than the window starts at the window's left edge.
    if (at.x() + menu.width() > frame.right())
        at.setX(std::max(frame.left(), frame.right() - menu.width()));
    return at;
}

void SlashMenuController::applyItem(const QString &rawValue)
{
    const std::optional<Command> chosen = command(rawValue);
    if (!chosen || !m_coordinator.textView() || !m_pendingSlashLocation)
        return;
    // Taken out before the edit, so one opening of the menu applies at most one item.
    const int slash = *std::exchange(m_pendingSlashLocation, std::nullopt);
    const QString &text = m_coordinator.model().text();
    if (slash < 0 || slash >= text.size() || text.at(slash) != u'/')
        return;

    QString markup;
    // Zero stands for a caret after the whole markup. Only markup with something to follow the
    // caret sets it: closing asterisks, or a task's marker comment.
    int caret = 0;
    switch (*chosen) {
    case Command::Heading1:
        markup = QStringLiteral("# ");
        break;
    case Command::Heading2:
        markup = QStringLiteral("## ");
        break;
    case Command::Heading3:
        markup = QStringLiteral("### ");
        break;
    case Command::BulletList:
        markup = QStringLiteral("- ");
        break;
    case Command::Checklist:
        markup = QStringLiteral("- [ ] ");
        break;
    case Command::Bold:
        markup = QStringLiteral("****");
        caret = 2;
        break;
    case Command::Italic:
        markup = QStringLiteral("**");
        caret = 1;
        break;
    case Command::Task:
        markup = QStringLiteral("- [ ] ") + EditorCommands::markerComment(EditorCommands::newMarkerId());
        // The length of "- [ ] ", which puts the caret before the marker comment, where the title
        // goes.
        caret = 6;
        break;
    }
    if (caret == 0)
        caret = int(markup.size());
    // The "/" gives way to the markup in one edit: one undo step.
    if (m_coordinator.replaceText({ slash, 1 }, markup)) {
        // The selection policy gets the position before the selection is set, and both get the
        // same one: for bold at 10 that is 12, between the two pairs of asterisks.
        m_coordinator.model().selectionPolicy().keepNextCaretAt(slash + caret);
        m_coordinator.setSelectedRange({ slash + caret, 0 });
    }
}

} // namespace kelvo
