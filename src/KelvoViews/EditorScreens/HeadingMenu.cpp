/*
 * Joins a toolbar button to a popup menu whose entries pass a heading level to the editor
 * controller. A click marks the button active and opens the menu; the menu's hiding clears the
 * mark, whether or not an entry was chosen.
 */
#include "KelvoViews/EditorScreens/HeadingMenu.h"

#include "KelvoViews/ViewKit/ToolbarIcon.h"
#include "MarkdownEditor/core/EditorController.h"

#include <QHBoxLayout>
#include <QMenu>

namespace kelvo {

HeadingMenu::HeadingMenu(EditorController *editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_button(new ToolbarIcon(QStringLiteral("textformat.size"), tr("Heading style"), this))
    , m_menu(new QMenu(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);

    // The level is captured by value, since the action fires long after the constructor has
    // returned.
    const auto addLevel = [this](const QString &title, int level) {
        connect(m_menu->addAction(title), &QAction::triggered, this, [this, level] {
            if (m_editor)
                m_editor->toggleHeading(level);
        });
    };
    addLevel(tr("Heading 1"), 1);
    addLevel(tr("Heading 2"), 2);
    addLevel(tr("Heading 3"), 3);
    m_menu->addSeparator();
    addLevel(tr("Body text"), 0);

    connect(m_button, &ToolbarIcon::clicked, this, &HeadingMenu::popup);
    connect(m_menu, &QMenu::aboutToHide, m_button, [this] { m_button->setActive(false); });
}

HeadingMenu::~HeadingMenu() = default;

QSize HeadingMenu::sizeHint() const
{
    return m_button->sizeHint();
}

void HeadingMenu::popup()
{
    // Not exec(): the toolbar may be rebuilt while the menu is open.
    m_button->setActive(true);
    // With a button 28 pixels high the menu opens at (0, 32) in the button's coordinates.
    m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height() + 4)));
}

} // namespace kelvo
