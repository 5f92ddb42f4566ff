#pragma once

#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

#include <QDateTime>
#include <QList>
#include <QRandomGenerator>
#include <memory>

namespace kelvo::bench {

// Fills a context with `groups` local groups holding `lists` lists between
// them (every group the same share), and `tasks` tasks spread over the lists
// and the Inbox, a fixed mix of them due or planned today, important,
// completed or in the Trash. Deterministic for a seed.
inline QList<TodoTask *> generateSidebarStore(
    ModelContext &context, int groups, int lists, int tasks, const QDateTime &now, quint32 seed = 21)
{
    QRandomGenerator random(seed);
    QList<ListGroup *> madeGroups;
    for (int index = 0; index < groups; ++index)
        madeGroups.append(context.insert(std::make_shared<ListGroup>(QStringLiteral("Group %1").arg(index + 1), index)));
    QList<TaskList *> madeLists;
    for (int index = 0; index < lists; ++index) {
        TaskList *list = context.insert(std::make_shared<TaskList>(QStringLiteral("List %1").arg(index + 1), groups + index));
        if (!madeGroups.isEmpty())
            list->setGroup(madeGroups[index % madeGroups.size()]);
        madeLists.append(list);
    }
    QList<TodoTask *> madeTasks;
    for (int index = 0; index < tasks; ++index) {
        TodoTask *task = context.insert(std::make_shared<TodoTask>(QStringLiteral("Task %1").arg(index + 1)));
        const quint32 roll = random.bounded(100);
        if (roll >= 10 && !madeLists.isEmpty())
            task->setList(madeLists[random.bounded(int(madeLists.size()))]);
        if (roll % 7 == 0)
            task->setDueDate(now.addDays(int(random.bounded(5)) - 2));
        if (roll % 11 == 0)
            task->setPlannedFor(now);
        task->setIsImportant(roll % 13 == 0);
        task->setIsCompleted(roll % 5 == 0);
        if (roll % 17 == 0)
            task->setDeletedAt(now);
        task->setManualOrder(index);
        madeTasks.append(task);
    }
    return madeTasks;
}

// Fills a context with `notebooks` notebooks in trees `levels` deep (every
// notebook below the top has the one before it on the level above as its
// parent) and `notes` notes spread evenly over them.
inline QList<Note *> generateNotebookTree(ModelContext &context, int notebooks, int levels, int notes)
{
    QList<Notebook *> made;
    for (int index = 0; index < notebooks; ++index) {
        Notebook *parent = index % levels == 0 ? nullptr : made.last();
        const std::shared_ptr<Notebook> notebook = Notebook::create(QStringLiteral("Notebook %1").arg(index + 1), parent);
        notebook->setManualOrder(index);
        made.append(context.insert(notebook));
    }
    QList<Note *> madeNotes;
    for (int index = 0; index < notes; ++index) {
        Note *note = context.insert(std::make_shared<Note>(QString(), QStringLiteral("Note %1").arg(index + 1)));
        note->setNotebook(made[index % made.size()]);
        madeNotes.append(note);
    }
    return madeNotes;
}

} // namespace kelvo::bench
