// A child process for the store tests: saves in a loop until it is killed, or
// edits a field and quits normally. Writes the number of each committed save
// to stdout.
//
//   store_writer loop <folder>   saves forever, printing each committed step
//   store_writer quit <folder>   edits a title without saving and quits
//   store_writer refusal <folder> prints why the store cannot be saved, or
//                                 "none", and whether a save then fails

#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContainer.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "StoreWriterSteps.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using namespace kelvo;

namespace {

std::unique_ptr<KelvoStore> openStore(const QString &folder)
{
    KelvoStore::Environment environment = KelvoStore::Environment::standard();
    environment.directory = folder;
    auto opened = KelvoStore::open(false, environment);
    if (!opened) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(opened.error().message));
        std::exit(2);
    }
    return opened.take();
}

TodoTask *counterTask(ModelContext &context)
{
    const QList<TodoTask *> tasks = context.fetch<TodoTask>();
    if (!tasks.isEmpty())
        return tasks.first();
    auto task = std::make_shared<TodoTask>(QStringLiteral("0"));
    auto attachment = std::make_shared<TaskAttachment>(QStringLiteral("payload.bin"), AssetKind::file);
    attachment->setTask(task.get());
    return context.insert(task);
}

int loop(const QString &folder)
{
    auto store = openStore(folder);
    ModelContext &context = store->mainContext();
    context.setAutosaveEnabled(false);
    TodoTask *task = counterTask(context);
    for (qint64 step = task->title().toLongLong() + 1;; ++step) {
        // One save changes both files, inserts, updates, deletes and writes
        // large bytes; StoreWriterSteps says what the store holds after it.
        task->setTitle(QString::number(step));
        task->attachments().first()->setData(storeWriterPayload(step));
        context.insert(std::make_shared<TaskStep>(QStringLiteral("s"), step))->setTask(task);
        if (storeWriterDeletesOldestStep(step)) {
            TaskStep *oldest = *std::min_element(task->steps().begin(), task->steps().end(),
                [](TaskStep *a, TaskStep *b) { return a->manualOrder() < b->manualOrder(); });
            context.deleteRecord(oldest);
        }
        auto op = std::make_shared<GraphOutboxOp>(QStringLiteral("acc"), GraphOutboxOp::Kind::updateTask);
        op->setAttempts(step);
        context.insert(op);
        if (auto error = context.save()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(error->message));
            return 3;
        }
        std::printf("%lld\n", static_cast<long long>(step));
        std::fflush(stdout);
    }
}

int quitAfterEdit(QCoreApplication &app, const QString &folder)
{
    auto store = openStore(folder);
    ModelContext &context = store->mainContext();
    counterTask(context)->setTitle(QStringLiteral("edited, then quit"));
    // No save: the store saves when the application quits.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}

int printSaveRefusal(const QString &folder)
{
    auto store = openStore(folder);
    const std::optional<QString> &refusal = store->container().saveRefusal();
    std::printf("%s\n", refusal ? qPrintable(*refusal) : "none");
    ModelContext &context = store->mainContext();
    context.setAutosaveEnabled(false);
    counterTask(context)->setTitle(QStringLiteral("edited"));
    std::printf("save %s\n", context.save() ? "failed" : "succeeded");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 1;
    if (args[1] == u"loop")
        return loop(args[2]);
    if (args[1] == u"quit")
        return quitAfterEdit(app, args[2]);
    if (args[1] == u"refusal")
        return printSaveRefusal(args[2]);
    return 1;
}
