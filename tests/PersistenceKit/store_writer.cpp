// A child process for the store tests: saves in a loop until it is killed, or
// edits a field and quits normally. Writes the number of each committed save
// to stdout.
//
//   store_writer loop <folder>   saves forever, printing each committed step
//   store_writer quit <folder>   edits a title without saving and quits
//   store_writer refusal <folder> prints why the store cannot be saved, or
//                                 "none", and whether a save then fails
//   store_writer crash <folder>   opens the store and kills itself, leaving
//                                 the folder's lock behind
//   store_writer firststart <folder> <offset>
//                                 opens the store and kills itself as soon as
//                                 a page is written into the synced file at
//                                 or beyond <offset> bytes (a checkpoint);
//                                 prints "opened" if none is

#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContainer.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "StoreWriterSteps.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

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

// Where the synced file's pages are written from on: a write of a page there
// kills the process, as a kill that came as SQLite wrote it would.
qint64 g_killFrom = 0;

bool writesAPageOfTheSyncedFile(int fd, std::size_t bytes, qint64 offset)
{
    if (bytes < 512 || offset < g_killFrom)
        return false;
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
    return target.endsWith(QStringLiteral("/default.store"));
}

using Pwrite = ssize_t (*)(int, const void *, size_t, off_t);
using Pwrite64 = ssize_t (*)(int, const void *, size_t, off64_t);
using Write = ssize_t (*)(int, const void *, size_t);
Pwrite g_pwrite = nullptr;
Pwrite64 g_pwrite64 = nullptr;
Write g_write = nullptr;

ssize_t killingPwrite(int fd, const void *data, size_t bytes, off_t offset)
{
    const ssize_t written = g_pwrite(fd, data, bytes, offset);
    if (writesAPageOfTheSyncedFile(fd, bytes, offset))
        ::raise(SIGKILL);
    return written;
}

ssize_t killingPwrite64(int fd, const void *data, size_t bytes, off64_t offset)
{
    const ssize_t written = g_pwrite64(fd, data, bytes, offset);
    if (writesAPageOfTheSyncedFile(fd, bytes, offset))
        ::raise(SIGKILL);
    return written;
}

ssize_t killingWrite(int fd, const void *data, size_t bytes)
{
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    const ssize_t written = g_write(fd, data, bytes);
    if (offset >= 0 && writesAPageOfTheSyncedFile(fd, bytes, offset))
        ::raise(SIGKILL);
    return written;
}

// SQLite's own file writes go through its table of system calls; each of
// the three it may write with is wrapped.
int killAtAPageFrom(const QString &folder, qint64 offset)
{
    g_killFrom = offset;
    sqlite3_initialize();
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    g_pwrite = reinterpret_cast<Pwrite>(vfs->xGetSystemCall(vfs, "pwrite"));
    g_pwrite64 = reinterpret_cast<Pwrite64>(vfs->xGetSystemCall(vfs, "pwrite64"));
    g_write = reinterpret_cast<Write>(vfs->xGetSystemCall(vfs, "write"));
    if (g_pwrite)
        vfs->xSetSystemCall(vfs, "pwrite", reinterpret_cast<sqlite3_syscall_ptr>(&killingPwrite));
    if (g_pwrite64)
        vfs->xSetSystemCall(vfs, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&killingPwrite64));
    if (g_write)
        vfs->xSetSystemCall(vfs, "write", reinterpret_cast<sqlite3_syscall_ptr>(&killingWrite));
    auto store = openStore(folder);
    std::printf("opened\n");
    return 0;
}

int crashWithTheStoreOpen(const QString &folder)
{
    auto store = openStore(folder);
    std::fflush(stdout);
    ::raise(SIGKILL);
    return 4;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"firststart")
        return killAtAPageFrom(args[2], args[3].toLongLong());
    if (args.size() != 3)
        return 1;
    if (args[1] == u"crash")
        return crashWithTheStoreOpen(args[2]);
    if (args[1] == u"loop")
        return loop(args[2]);
    if (args[1] == u"quit")
        return quitAfterEdit(app, args[2]);
    if (args[1] == u"refusal")
        return printSaveRefusal(args[2]);
    return 1;
}
