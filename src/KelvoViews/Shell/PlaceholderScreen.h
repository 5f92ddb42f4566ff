#pragma once

#include "KelvoState/Workspace/WorkspaceSelection.h"

#include <QWidget>

class QLabel;

namespace kelvo {

class WorkspaceState;

// What the content pane shows for a selection whose screen the program does
// not have yet: the selection's title at the top of a transparent pane, over
// the view background.
class PlaceholderScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaceholderScreen)

public:
    PlaceholderScreen(const QString &title, QWidget *parent = nullptr);

    QString title() const;

    // The selection's title: the list's name ("List" when it is gone), "#"
    // and the tag, "Tasks" for the Inbox, "My Day", "My Week", "Upcoming",
    // "Important"; the note's title ("Untitled" when empty, "Note not found"
    // when there is no such note); the file's name.
    static QString title(const WorkspaceSelection &selection, const WorkspaceState &workspace);

private:
    QLabel *m_title = nullptr;
};

} // namespace kelvo
