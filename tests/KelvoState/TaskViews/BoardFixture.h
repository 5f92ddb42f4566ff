#pragma once

#include "../Workspace/WorkspaceFixture.h"
#include "AIKit/AIService.h"
#include "KelvoState/MicrosoftSync/MicrosoftSyncState.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/TaskViews/TaskBoardState.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo::test {

// A workspace over a real store (in memory) with the settings and the sync
// state a board reads, and short ways to make tasks, lists and boards.
// Wednesday 15 May 2024, 10:30 UTC is now (the tests run with TZ=UTC).
class BoardFixture : public WorkspaceFixture
{
public:
    BoardFixture()
        : m_settings(workspace().defaults(), services())
        , m_sync(context())
    { }

    AppSettings &settings() { return m_settings; }
    MicrosoftSyncState &sync() { return m_sync; }

    static QDateTime day(int offset, int hour = 0)
    {
        return QDateTime(fixedNow().date().addDays(offset), QTime(hour, 0), QTimeZone::utc());
    }

    TodoTask *task(const QString &title, qint64 order, TaskList *list = nullptr)
    {
        TodoTask *task = insert<TodoTask>(title);
        task->setManualOrder(order);
        task->setList(list);
        return task;
    }
    TaskList *list(const QString &name, qint64 order = 0) { return insert<TaskList>(name, order); }
    // A Microsoft list of `account`; hidden accounts are refreshed at once.
    TaskList *microsoftList(const QString &name, const QString &account, bool hidden)
    {
        TaskList *list = insert<TaskList>(name);
        list->setSource(TaskSourceKind::microsoft);
        list->setGraphAccountID(account);
        MicrosoftAccount *record = insert<MicrosoftAccount>(account, account);
        record->setIsHidden(hidden);
        m_sync.refreshHiddenAccounts();
        return list;
    }
    TodoTask *completed(const QString &title, qint64 order, std::optional<QDateTime> at)
    {
        TodoTask *done = task(title, order);
        done->setIsCompleted(true);
        done->setCompletedAt(at);
        return done;
    }

    std::unique_ptr<TaskBoardState> board(const TaskScope &scope)
    {
        return std::make_unique<TaskBoardState>(scope, workspace(), m_settings, &m_sync);
    }

    // The titles of tasks, or of a board's rows ("[kind] text").
    static QStringList titles(const QList<TodoTask *> &tasks)
    {
        QStringList titles;
        for (const TodoTask *task : tasks)
            titles.append(task->title());
        return titles;
    }

    // With a service, the settings report one (no network is ever used).
    void setAIServiceConfigured(bool configured)
    {
        m_settings.setAIProvider(configured ? std::optional(AIProviderKind::claude) : std::nullopt);
    }

private:
    static AppSettings::Services services()
    {
        AppSettings::Services services;
        services.makeAIService = [](AIProviderKind kind, const QString &profile) {
            return AIService::make(kind, profile, [](AIProviderKind) { return std::optional<QString>(u"key"_qs); }, {});
        };
        return services;
    }

    AppSettings m_settings;
    MicrosoftSyncState m_sync;
};

} // namespace kelvo::test
