#pragma once

#include "MarkdownEditor/core/EditorController.h"

#include <QPointer>
#include <QWidget>

class QMenu;

namespace kelvo {

class ToolbarIcon;

// The toolbar's heading control: a text-size symbol that opens a menu of
// "Heading 1", "Heading 2", "Heading 3", a divider and "Body text"; each
// sets the heading level of the line that holds the caret in the open
// editor through the editor controller (choosing the line's own level
// leaves it as it is). Without an editor on screen the choices change
// nothing. The controller must outlive the control. Main thread only.
class HeadingMenu final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HeadingMenu)

public:
    explicit HeadingMenu(EditorController *editor, QWidget *parent = nullptr);
    ~HeadingMenu() override;

    ToolbarIcon *button() const { return m_button; }
    QMenu *menu() const { return m_menu; }

    QSize sizeHint() const override;

private:
    void popup();

    QPointer<EditorController> m_editor;
    ToolbarIcon *m_button = nullptr; // child
    QMenu *m_menu = nullptr; // child
};

} // namespace kelvo
