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
//   store_writer firststart <folder> <kill> <disk>
//                                 opens the store and prints "opened", the
//                                 number of notes and the number of those
//                                 whose text is not the one the tests gave
//                                 them, or "open failed" and why (on stdout,
//                                 exit code 2). <kill> kills it on the way:
//                                 "file:<offset>" as soon as a page is
//                                 written into the synced file at or beyond
//                                 <offset> bytes (a checkpoint),
//                                 "rewrite:<n>" at the <n>th page written
//                                 into the synced file's log after the first
//                                 page written into the file, "none" never.
//                                 <disk>: the bytes that the disk of the
//                                 folder holds (0: the disk as it is)

#include "PersistenceKit/GraphOutboxOp.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContainer.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "OlderStoreFiles.h"
#include "RecordDump.h"
#include "SmallDisk.h"
#include "StoreWriterSteps.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sqlite3.h>
#include <sys/stat.h>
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

int printWhatIsRead(const QString &folder)
{
    auto store = openStore(folder);
    const std::optional<QString> &refusal = store->container().saveRefusal();
    std::printf("%s\n", refusal ? qPrintable(*refusal) : "none");
    ModelContext &context = store->mainContext();
    context.setAutosaveEnabled(false);
    for (const QString &line : test::recordLines(context))
        std::printf("%s\n", qPrintable(line));
    // The texts as the tag index's background reader reads them.
    qint64 texts = 0;
    if (std::optional<StoredTextReader> reader = context.storedTextReader<Note>()) {
        if (std::optional<StoreError> error = reader->read([&texts](qint64, const QString &) {
                ++texts;
                return true;
            })) {
            std::printf("texts failed: %s\n", qPrintable(error->message));
        }
    }
    std::printf("texts %lld\n", static_cast<long long>(texts));
    context.insert(std::make_shared<TodoTask>(QStringLiteral("new")));
    context.insert(std::make_shared<GraphOutboxOp>(QStringLiteral("acc"), GraphOutboxOp::Kind::createTask));
    const std::optional<StoreError> error = context.save();
    if (!error)
        std::printf("save succeeded\n");
    else if (error->kind == StoreError::Kind::readOnly)
        std::printf("save refused as read-only\n");
    else
        std::printf("save failed: %s\n", qPrintable(error->message));
    return 0;
}

// How the first start is killed: as a page is written into the synced file
// at or beyond g_killFrom, or at the g_killAtLogPage'th page written into
// its log once a page was written into the file.
enum class Kill { none, file, rewrite };
Kill g_kill = Kill::none;
qint64 g_killFrom = 0;
qint64 g_killAtLogPage = 0;
bool g_fileWritten = false;
qint64 g_logPagesSince = 0;

// The data folder, and the bytes its disk holds (0: the disk as it is).
QString g_folder;
qint64 g_diskBytes = 0;

QString fileOf(int fd)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
}

void afterWrite(int fd, std::size_t bytes, qint64 offset)
{
    if (bytes < 512 || g_kill == Kill::none)
        return;
    const QString target = fileOf(fd);
    if (target.endsWith(QStringLiteral("/default.store"))) {
        g_fileWritten = true;
        if (g_kill == Kill::file && offset >= g_killFrom)
            ::raise(SIGKILL);
    } else if (target.endsWith(QStringLiteral("/default.store-wal")) && g_kill == Kill::rewrite
        && g_fileWritten && ++g_logPagesSince >= g_killAtLogPage) {
        ::raise(SIGKILL);
    }
}

qint64 inPages(qint64 bytes)
{
    return (bytes + 4095) / 4096 * 4096;
}

// What the data folder's files take of its disk: measured once, then kept
// as SQLite's writes make them longer or shorter.
qint64 g_diskUsed = -1;

// Whether the disk has room for the file `fd` to grow to `end` bytes: it
// does outside the data folder, and while the folder's files stay within
// g_diskBytes. The room is taken.
bool roomFor(int fd, qint64 end)
{
    if (g_diskBytes <= 0)
        return true;
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || inPages(end) <= inPages(status.st_size))
        return true;
    if (!fileOf(fd).startsWith(g_folder + u'/'))
        return true;
    if (g_diskUsed < 0)
        g_diskUsed = test::folderUsage(g_folder);
    const qint64 growth = inPages(end) - inPages(status.st_size);
    if (g_diskUsed + growth > g_diskBytes)
        return false;
    g_diskUsed += growth;
    return true;
}

// Gives back the room of a file `fd` that is made `length` bytes short.
void shortened(int fd, qint64 length)
{
    struct stat status = {};
    if (g_diskUsed >= 0 && ::fstat(fd, &status) == 0 && inPages(length) < inPages(status.st_size)
        && fileOf(fd).startsWith(g_folder + u'/'))
        g_diskUsed -= inPages(status.st_size) - inPages(length);
}

using Pwrite = ssize_t (*)(int, const void *, size_t, off_t);
using Pwrite64 = ssize_t (*)(int, const void *, size_t, off64_t);
using Write = ssize_t (*)(int, const void *, size_t);
using Ftruncate = int (*)(int, off_t);
using Fallocate = int (*)(int, off_t, off_t);
Pwrite g_pwrite = nullptr;
Pwrite64 g_pwrite64 = nullptr;
Write g_write = nullptr;
Ftruncate g_ftruncate = nullptr;
Fallocate g_fallocate = nullptr;

ssize_t diskPwrite(int fd, const void *data, size_t bytes, off_t offset)
{
    if (!roomFor(fd, qint64(offset) + qint64(bytes))) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t written = g_pwrite(fd, data, bytes, offset);
    afterWrite(fd, bytes, offset);
    return written;
}

ssize_t diskPwrite64(int fd, const void *data, size_t bytes, off64_t offset)
{
    if (!roomFor(fd, qint64(offset) + qint64(bytes))) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t written = g_pwrite64(fd, data, bytes, offset);
    afterWrite(fd, bytes, offset);
    return written;
}

ssize_t diskWrite(int fd, const void *data, size_t bytes)
{
    const off_t offset = ::lseek(fd, 0, SEEK_CUR);
    if (offset >= 0 && !roomFor(fd, qint64(offset) + qint64(bytes))) {
        errno = ENOSPC;
        return -1;
    }
    const ssize_t written = g_write(fd, data, bytes);
    if (offset >= 0)
        afterWrite(fd, bytes, offset);
    return written;
}

int diskFtruncate(int fd, off_t length)
{
    if (!roomFor(fd, length)) {
        errno = ENOSPC;
        return -1;
    }
    shortened(fd, length);
    return g_ftruncate(fd, length);
}

// posix_fallocate() returns its error rather than setting errno.
int diskFallocate(int fd, off_t offset, off_t length)
{
    if (!roomFor(fd, qint64(offset) + qint64(length)))
        return ENOSPC;
    return g_fallocate(fd, offset, length);
}

// SQLite's own file writes go through its table of system calls; each of
// those that write or make a file longer is wrapped.
void wrapSystemCalls()
{
    sqlite3_initialize();
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    const auto wrap = [vfs](const char *name, auto &original, auto replacement) {
        original
            = reinterpret_cast<std::remove_reference_t<decltype(original)>>(vfs->xGetSystemCall(vfs, name));
        if (original)
            vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(replacement));
    };
    wrap("pwrite", g_pwrite, &diskPwrite);
    wrap("pwrite64", g_pwrite64, &diskPwrite64);
    wrap("write", g_write, &diskWrite);
    wrap("ftruncate", g_ftruncate, &diskFtruncate);
    wrap("fallocate", g_fallocate, &diskFallocate);
}

int firstStart(const QString &folder, const QString &kill, qint64 diskBytes)
{
    if (kill.startsWith(u"file:")) {
        g_kill = Kill::file;
        g_killFrom = kill.mid(5).toLongLong();
    } else if (kill.startsWith(u"rewrite:")) {
        g_kill = Kill::rewrite;
        g_killAtLogPage = kill.mid(8).toLongLong();
    }
    g_folder = QFileInfo(folder).canonicalFilePath();
    g_diskBytes = diskBytes;
    wrapSystemCalls();
    KelvoStore::Environment environment = KelvoStore::Environment::standard();
    environment.directory = folder;
    auto opened = KelvoStore::open(false, environment);
    if (!opened) {
        std::printf("open failed: %s\n", qPrintable(opened.error().message));
        return 2;
    }
    const QList<Note *> notes = opened.value()->mainContext().fetch<Note>();
    const auto wrong = std::count_if(notes.cbegin(), notes.cend(), [](Note *note) {
        const int i = note->title().mid(5).toInt();
        return note->title() != QStringLiteral("Note %1").arg(i)
            || note->content() != test::numberedNoteText(i);
    });
    std::printf("opened %lld %lld\n", static_cast<long long>(notes.size()), static_cast<long long>(wrong));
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
    if (args.size() == 5 && args[1] == u"firststart")
        return firstStart(args[2], args[3], args[4].toLongLong());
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
    if (args[1] == u"read")
        return printWhatIsRead(args[2]);
    return 1;
}
