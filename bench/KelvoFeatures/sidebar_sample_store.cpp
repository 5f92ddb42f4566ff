// Writes a small store with lists, groups, a Microsoft account and tasks into
// the data folder given as the argument (or the standard one), for looking at
// the sidebar in the running program: `sidebar_sample_store $HOME/.local/share/Kelvo`.

#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

#include <QCoreApplication>
#include <cstdio>

using namespace kelvo;

// Opens the store, fills its main context through three lambdas that insert a group, a list or a
// task, and saves once at the end. Groups are made before the lists that point to them, and lists
// before their tasks, because each lambda takes the parent as a pointer. A failed open or save
// prints its message to the error channel and ends with exit code 1. Existing contents are not
// looked at before inserting.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    KelvoStore::Environment environment = KelvoStore::Environment::standard();
    if (argc > 1)
        environment.directory = QString::fromLocal8Bit(argv[1]);
    StoreResult<std::unique_ptr<KelvoStore>> opened = KelvoStore::open(false, environment);
    if (!opened) {
        std::fprintf(stderr, "cannot open the store: %s\n", qUtf8Printable(opened.error().message));
        return 1;
    }
    // Takes ownership of the store; the context below is a reference obtained from it, so the
    // store has to live until after the save.
    std::unique_ptr<KelvoStore> store = opened.take();
    ModelContext &context = store->mainContext();
    // Read once, so that the due dates and the account's added date count from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // Groups and lists draw from this one counter: Work gets 0, Projects 1, Meetings 2, Home 3,
    // and so on.
    qint64 order = 0;
    auto group = [&](const QString &name, const QString &icon, const std::optional<QString> &account = {}) {
        ListGroup *made = context.insert(std::make_shared<ListGroup>(name, order++));
        made->setIconName(icon);
        made->setGraphAccountID(account);
        return made;
    };
    auto list = [&](const QString &name, ListGroup *in, const std::optional<QString> &account = {}) {
        TaskList *made = context.insert(std::make_shared<TaskList>(name, order++));
        made->setGroup(in);
        // Source and account ID are set together; a list made without an account keeps the source
        // its constructor gave it.
        if (account) {
            made->setSource(TaskSourceKind::microsoft);
            made->setGraphAccountID(account);
        }
        return made;
    };
    // 99 stands for no due date, so a task due in exactly 99 days cannot be made here. 0 is due
    // now, and -2 was due two days ago.
    auto task = [&](const QString &title, TaskList *in, int dueInDays = 99, bool important = false) {
        TodoTask *made = context.insert(std::make_shared<TodoTask>(title));
        made->setList(in);
        if (dueInDays != 99)
            made->setDueDate(now.addDays(dueInDays));
        made->setIsImportant(important);
        return made;
    };

    ListGroup *work = group(QStringLiteral("Work"), QStringLiteral("briefcase"));
    TaskList *projects = list(QStringLiteral("Projects"), work);
    TaskList *meetings = list(QStringLiteral("Meetings"), work);
    ListGroup *home = group(QStringLiteral("Home"), QString());
    TaskList *groceries = list(QStringLiteral("Groceries"), home);
    TaskList *reading = list(QStringLiteral("Reading list"), nullptr);
    list(QStringLiteral("Someday"), nullptr);
    task(QStringLiteral("Draft the quarterly plan"), projects, 0, true);
    task(QStringLiteral("Review the budget"), projects, 1);
    task(QStringLiteral("Prepare the retrospective"), meetings, 0);
    task(QStringLiteral("Oat milk"), groceries);
    task(QStringLiteral("Apples"), groceries);
    task(QStringLiteral("Bread"), groceries);
    task(QStringLiteral("Finish the novel"), reading);
    // These two tasks belong to no list, and the passport one is already overdue.
    task(QStringLiteral("Call the plumber"), nullptr, 0, true);
    task(QStringLiteral("Renew the passport"), nullptr, -2);

    // The same ID goes to the account, the Team group and both Microsoft lists, which is what ties
    // them together.
    const QString account = QStringLiteral("00000000-0000-0000-0000-00000000a11c");
    MicrosoftAccount *microsoft
        = context.insert(std::make_shared<MicrosoftAccount>(account, QStringLiteral("alex@example.com")));
    microsoft->setAddedAt(now);
    // The inner group() call runs before the body of list(), so Team takes order 7 and Office 8.
    TaskList *office = list(QStringLiteral("Office"), group(QStringLiteral("Team"), QStringLiteral("star"), account), account);
    task(QStringLiteral("Send the minutes"), office);
    TaskList *defaultList = list(QStringLiteral("Tasks"), nullptr, account);
    defaultList->setGraphWellKnownName(QStringLiteral("defaultList"));

    if (const std::optional<StoreError> error = context.save()) {
        std::fprintf(stderr, "cannot save: %s\n", qUtf8Printable(error->message));
        return 1;
    }
    return 0;
}
