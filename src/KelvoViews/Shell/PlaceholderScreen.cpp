/*
 * Shows a selection's name in place of a real screen. The static title() turns a selection into
 * text, looking up notes and lists in the workspace; the widget itself only displays the string it
 * was given and does not follow later renames.
 */
#include "KelvoViews/Shell/PlaceholderScreen.h"

#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSLegibilityShadow.h"
#include "KelvoState/TaskViews/TaskBoardState.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskList.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace kelvo {

PlaceholderScreen::PlaceholderScreen(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
{
    m_title->setFont(DSFont::largeTitle());
    // Titles are the user's text: as plain text, a note called "<b>Plan</b>" shows its tags
    // instead of turning bold.
    m_title->setTextFormat(Qt::PlainText);
    DSLegibilityShadow::install(m_title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 6, 28, 24);
    layout->addWidget(m_title);
    layout->addStretch(1);
}

QString PlaceholderScreen::title() const
{
    return m_title->text();
}

QString PlaceholderScreen::title(const WorkspaceSelection &selection, const WorkspaceState &workspace)
{
    switch (selection.kind()) {
    case WorkspaceSelection::Kind::note: {
        const Note *note = workspace.fetchNote(selection.noteID());
        if (!note)
            return tr("Note not found");
        return note->title().isEmpty() ? tr("Untitled") : note->title();
    }
    case WorkspaceSelection::Kind::file:
        return QFileInfo(selection.filePath()).fileName();
    case WorkspaceSelection::Kind::tasks:
        break;
    }
    // Only a tasks selection gets here. The list stays null for other scopes and for a list that
    // can't be found.
    const TaskScope &scope = selection.scope();
    const TaskList *list = scope.kind() == TaskScope::Kind::list ? workspace.fetchList(scope.listID()) : nullptr;
    return TaskBoardState::title(scope, list);
}

} // namespace kelvo
