#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <array>
#include <optional>

class QAction;
class QMenu;

namespace kelvo {

class EditorCoordinator;

// The menu of block commands that typing "/" as the first character of a
// line opens under the "/": three heading levels, bold, italic, a bulleted
// item, a checklist item and a task line. Choosing an item puts its markup
// in place of the "/" as one undoable edit; closing the menu leaves the "/".
// Never in raw Markdown mode. Owned by the editor's coordinator; main thread
// only.
class SlashMenuController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SlashMenuController)

public:
    enum class Command { Heading1, Heading2, Heading3, Bold, Italic, BulletList, Checklist, Task };
    struct Item
    {
        Command command;
        const char *rawValue; // the menu item's data
        const char *title;
        const char *symbol;
    };
    // The items in menu order.
    static const std::array<Item, 8> &items();
    static std::optional<Command> command(const QString &rawValue);

    explicit SlashMenuController(EditorCoordinator &coordinator);
    ~SlashMenuController() override;

    // After every change of the text: when the change typed a "/" as the
    // first character of a line and the caret stands right after it, the
    // menu opens once the change has been handled.
    void checkForTrigger();
    // Shows the menu under the "/" at slashLocation.
    void showMenu(int slashLocation);
    // Puts the markup of the command named rawValue in place of the "/" the
    // menu was opened for, if a "/" still stands there.
    void applyItem(const QString &rawValue);

    std::optional<int> pendingSlashLocation() const { return m_pendingSlashLocation; }
    // The menu on screen, if any.
    QMenu *menu() const;

Q_SIGNALS:
    void menuShown(QMenu *menu);

private:
    QPoint menuPosition(const QRect &slash, const QSize &menu) const;

    EditorCoordinator &m_coordinator;
    std::optional<int> m_pendingSlashLocation;
    QPointer<QMenu> m_menu;
};

} // namespace kelvo
