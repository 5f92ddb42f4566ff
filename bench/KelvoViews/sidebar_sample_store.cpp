// Writes a small store with lists, groups, a Microsoft account, tasks across
// the week (some tagged #garden), notebooks with notes and a linked folder
// into the data folder given as the first argument (or the standard one), for
// looking at the sidebar, the task views and the editor pages in the running
// program: `sidebar_sample_store $HOME/.local/share/Kelvo [FOLDER]`. The
// linked folder is made at FOLDER (with a few Markdown files) when it is
// given. Prints the id of the note "Weekly planning".

#include "FileAccessKit/SecurityBookmark.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/LinkedFolderRef.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

using namespace kelvo;

// Opens the store, fills its main context through three small helpers and saves everything in one
// step near the end. The helpers insert an object and hand back a plain pointer, which later calls
// use to link lists to groups, tasks to lists and notes to notebooks, so a container has to be
// made before what it holds. Dates are offsets from one moment read at the start, so the sample
// always looks current. Standard output carries nothing but the final id, and a failed open or
// save goes to standard error with exit code 1.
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
    // Takes the store out of the result and keeps it to the end of main: the context reference
    // below belongs to it, and the object pointers are still used after the save.
    std::unique_ptr<KelvoStore> store = opened.take();
    ModelContext &context = store->mainContext();
    const QDateTime now = QDateTime::currentDateTime();
    // One counter for groups and lists together, so their positions interleave in the order of
    // creation: Work gets 0, Projects 1, Meetings 2, Home 3, Groceries 4.
    qint64 order = 0;
    auto group = [&](const QString &name, const QString &icon, const std::optional<QString> &account = {}) {
        ListGroup *made = context.insert(std::make_shared<ListGroup>(name, order++));
        made->setIconName(icon);
        made->setGraphAccountID(account);
        return made;
    };
    // A null group leaves the list outside any group. Passing an account also marks the list as
    // coming from Microsoft; without one its source is left as constructed.
    auto list = [&](const QString &name, ListGroup *in, const std::optional<QString> &account = {}) {
        TaskList *made = context.insert(std::make_shared<TaskList>(name, order++));
        made->setGroup(in);
        if (account) {
            made->setSource(TaskSourceKind::microsoft);
            made->setGraphAccountID(account);
        }
        return made;
    };
    // 99 stands for "no due date", so this helper cannot make a task due in exactly 99 days. 0 is
    // today and negative values are overdue: -2 gives the day before yesterday.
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
    task(QStringLiteral("Call the plumber"), nullptr, 0, true);
    task(QStringLiteral("Renew the passport"), nullptr, -2);

    task(QStringLiteral("File the tax return"), nullptr, -9);
    task(QStringLiteral("Order #garden seeds"), groceries, 1);
    task(QStringLiteral("Book the #garden centre van for the weekend delivery of the raised beds"), nullptr, 2, true);
    // The one task that is planned for today without having a due date.
    task(QStringLiteral("Sketch the #garden beds"), nullptr)->setPlannedFor(now);
    TodoTask *watered = task(QStringLiteral("Water the #garden"), nullptr, 0);
    // Due today and already done, with the completion time set by hand next to the flag.
    watered->setIsCompleted(true);
    watered->setCompletedAt(now);
    task(QStringLiteral("Team lunch"), meetings, 3);
    Notebook *house = context.insert(std::make_shared<Notebook>(QStringLiteral("House")));
    Note *plan = context.insert(std::make_shared<Note>(
        QStringLiteral("# Garden plan\n\nBeds, seeds and a path for the #garden.\n"), QStringLiteral("Garden plan")));
    plan->setNotebook(house);
    plan->setModifiedAt(now.addDays(-1));
    // Constructed without a title and put in no notebook, with the tag capitalised, unlike the
    // lower-case #garden elsewhere.
    Note *loose = context.insert(std::make_shared<Note>(QStringLiteral("Compost notes #Garden\n")));
    loose->setModifiedAt(now);

    // The same id goes to the account, the Team group and both lists below; it is what ties them
    // together, so change it only here.
    const QString account = QStringLiteral("00000000-0000-0000-0000-00000000a11c");
    MicrosoftAccount *microsoft
        = context.insert(std::make_shared<MicrosoftAccount>(account, QStringLiteral("alex@example.com")));
    microsoft->setAddedAt(now);
    // The inner group call runs before the body of the list helper, so Team takes position 7 and
    // Office 8.
    TaskList *office = list(QStringLiteral("Office"), group(QStringLiteral("Team"), QStringLiteral("star"), account), account);
    task(QStringLiteral("Send the minutes"), office);
    TaskList *defaultList = list(QStringLiteral("Tasks"), nullptr, account);
    defaultList->setGraphWellKnownName(QStringLiteral("defaultList"));

    Notebook *workBook = context.insert(std::make_shared<Notebook>(QStringLiteral("Work")));
    Notebook *plans = context.insert(std::make_shared<Notebook>(QStringLiteral("Plans")));
    // Nests Plans inside Work, which puts the weekly note two notebooks deep.
    plans->setParent(workBook);
    // Each checklist line carries a task id in an HTML comment, which rendered Markdown does not
    // display.
    const QString planning = QStringLiteral(
        "# Weekly planning\n\nWhat matters this week, and who does what.\n\n## Tasks\n\n"
        "- [ ] Draft the quarterly plan <!-- kelvo:task:5A0C1D2E-0000-4000-8000-000000000001 -->\n"
        "- [x] Book the meeting room <!-- kelvo:task:5A0C1D2E-0000-4000-8000-000000000002 -->\n\n"
        "## Notes\n\nThe **budget** review moves to *Thursday*. See #planning.\n");
    Note *weekly = context.insert(std::make_shared<Note>(planning, QStringLiteral("Weekly planning")));
    weekly->setNotebook(plans);
    context.insert(std::make_shared<Note>(QStringLiteral("Ideas for the offsite."), QStringLiteral("Offsite")))
        ->setNotebook(workBook);

    if (argc > 2) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        // Creates the parent folders first, since opening a file for writing does not:
        // guides/setup/Install.md needs guides/setup. Truncating lets a repeated run replace the
        // earlier text. A file that cannot be opened is skipped without a message.
        const auto write = [&folder](const QString &relative, const QByteArray &text) {
            const QString path = folder + u'/' + relative;
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(text);
        };
        write(QStringLiteral("Meeting notes.md"), "# Meeting notes\n\n- Agenda sent\n- Minutes to follow\n");
        write(QStringLiteral("guides/setup/Install.md"), "# Install\n\nRun the installer, then sign in.\n");
        write(QStringLiteral("guides/Style.md"), "# Style\n\nShort sentences.\n");
        write(QStringLiteral("Garden beds.md"), "# Garden beds\n\nRaised beds for the #garden.\n");
        // Has to follow the writes, because canonicalFilePath returns an empty string for a folder
        // that does not exist yet. If no bookmark can be made, the sample is saved without the
        // linked folder.
        if (FileResult<QByteArray> bookmark = SecurityBookmark::make(QFileInfo(folder).canonicalFilePath()))
            context.insert(std::make_shared<LinkedFolderRef>(QFileInfo(folder).fileName(), bookmark.take()));
    }

    // Returns before the id is printed, so a caller reading standard output gets an id only for a
    // sample that was saved.
    if (const std::optional<StoreError> error = context.save()) {
        std::fprintf(stderr, "cannot save: %s\n", qUtf8Printable(error->message));
        return 1;
    }
    std::printf("%s\n", qUtf8Printable(weekly->id().toString(QUuid::WithoutBraces).toUpper()));
    return 0;
}
