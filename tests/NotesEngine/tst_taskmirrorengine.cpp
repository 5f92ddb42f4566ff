/*
 * Runs the task mirror engine against a real store and a real folder of Markdown files, then
 * compares the outcome as text. A test writes files, sets up tasks and links, commits the store
 * and runs a pass or a single operation. It then checks the returned flag, a text dump of the
 * store, the bytes on disk, and whether unsaved changes are left. Most of this goes through one
 * helper object that owns the store, the files and the engine. Two fixed times stand in for the
 * clock, so expected text can name the moment a task was completed, trashed or modified.
 */
#include "FolderFixture.h"
#include "MarkdownEditor/core/MarkdownTaskScanner.h"
#include "NotesEngine/LinkedFolderScanner.h"
#include "NotesEngine/TaskLineText.h"
#include "NotesEngine/TaskMirrorEngine.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskNoteLink.h"
#include "PersistenceKit/TodoTask.h"
#include "StoreFixture.h"

#include <QTest>
#include <QTimeZone>
#include <fcntl.h>
#include <sys/stat.h>

using namespace kelvo;
using kelvo::test::FolderFixture;
using kelvo::test::StoreFixture;

namespace {

// The moment handed to the passes as the current time. It must differ from the time below, because
// the dump tells a task touched by a pass from an untouched one by comparing its modification time
// with this value.
const QDateTime now(QDate(2024, 5, 15), QTime(10, 30), QTimeZone::utc());
// The earlier moment that prepared tasks carry. A completion or trash time that still reads "then"
// after a pass was kept, not set anew.
const QDateTime then(QDate(2024, 5, 1), QTime(9, 0), QTimeZone::utc());

// Ends with a line feed, so results can be joined into a file of several task lines. The marker is
// written exactly as given, which lets a row put a lower-case one into a file while the link in
// the store holds the upper-case form.
QString line(const QString &box, const QString &title, const QString &marker)
{
    return QStringLiteral("- [") + box + QStringLiteral("] ") + title + QStringLiteral(" <!-- kelvo:task:") + marker
        + QStringLiteral(" -->\n");
}
QString open(const QString &title, const QString &marker)
{
    return line(QStringLiteral(" "), title, marker);
}
QString ticked(const QString &title, const QString &marker)
{
    return line(QStringLiteral("x"), title, marker);
}

// A store, one linked folder on disk and the engine, with compact ways to set
// up tasks and links and to read back what a pass left.
class Mirror
{
public:
    StoreFixture store;
    FolderFixture files;
    // Takes its context from the store while it is being constructed, so it has to stay declared
    // after the store: members are initialised in order of declaration.
    TaskMirrorEngine engine { store.context() };

    Mirror() { files.add({}); }

    // Scans the disk at the moment of the call, so the result is a snapshot. Files added or
    // removed later show up only in a new call; a test that needs an outdated listing keeps an
    // earlier result.
    LinkedFolder folder() const
    {
        LinkedFolder folder;
        // A fixed id, so that repeated calls describe the same linked folder to the engine from
        // one pass to the next.
        folder.refID = QUuid::fromString(u"11111111-2222-4333-8444-555555555555");
        folder.displayName = QStringLiteral("Linked");
        folder.assetFolderName = QStringLiteral("assets");
        folder.rootPath = files.root();
        folder.items = LinkedFolderScanner::scan(files.root(), folder.assetFolderName);
        return folder;
    }

    // Stamps the task with the earlier time, after its other fields are set. A "modified" in the
    // dump therefore comes from the code under test and not from the preparation.
    TodoTask *task(const QString &title, bool done = false, std::optional<QDateTime> completedAt = std::nullopt,
        qint64 order = 0)
    {
        TodoTask *task = store.insert<TodoTask>(title);
        task->setIsCompleted(done);
        task->setCompletedAt(completedAt);
        task->setManualOrder(order);
        task->setModifiedAt(then);
        return task;
    }

    // Stores the task's id rather than the task, so a link can be left naming a task that was
    // deleted. The state starts as resolved, as if an earlier pass had found the line; cases about
    // repair pass in broken.
    TaskNoteLink *link(const TodoTask *task, const QString &marker, const QString &path,
        TaskNoteLinkState state = TaskNoteLinkState::resolved)
    {
        TaskNoteLink *link = store.insert<TaskNoteLink>(task->id(), marker, path);
        link->setState(state);
        return link;
    }

    // Scans the folder afresh, declares the folder list complete and gives no report of changed
    // files. The result is the engine's own answer to whether the pass changed something.
    bool runPass() { return engine.runPass({ folder() }, true, now); }

    // What the store holds: one line per link (in fetch order) with its
    // task, then one line per task no link names.
    QStringList dump() const
    {
        QStringList lines;
        // Gathers the ids of tasks already printed beside a link, so that the last loop prints
        // just the remaining ones.
        QSet<QUuid> linked;
        const QList<TodoTask *> tasks = store.context().fetch<TodoTask>();
        const auto describe = [](const TodoTask *task) -> QString {
            QString text = task->title() + (task->isCompleted() ? QStringLiteral(" done") : QStringLiteral(" open"))
                + QStringLiteral(" completed:") + timeName(task->completedAt())
                + QStringLiteral(" order:") + QString::number(task->manualOrder());
            if (task->list())
                text += QStringLiteral(" list:") + task->list()->name();
            if (task->deletedAt())
                text += QStringLiteral(" trashed:") + timeName(task->deletedAt());
            // Inferred from the stamp alone: a modification time equal to the time of the pass
            // counts as touched. A second touch at the same time looks no different here.
            if (task->modifiedAt() == now)
                text += QStringLiteral(" modified");
            return text;
        };
        for (const TaskNoteLink *link : store.context().fetch<TaskNoteLink>()) {
            QString text = link->markerID() + QLatin1Char(' ') + relative(link->filePath()) + QLatin1Char(' ')
                + link->stateRaw() + QStringLiteral(": ");
            // Looks the task up by id among those fetched above. A link whose task is gone is
            // still printed, with "(no task)", so a leftover link cannot slip past a comparison.
            const auto task = std::find_if(
                tasks.cbegin(), tasks.cend(), [link](const TodoTask *task) { return task->id() == link->taskID(); });
            if (task != tasks.cend()) {
                linked.insert((*task)->id());
                text += describe(*task);
            } else {
                text += QStringLiteral("(no task)");
            }
            lines.append(text);
        }
        // Tasks without a link come last and start with the word "task". A task whose link was
        // removed thus moves from a link line to a line of this kind.
        for (const TodoTask *task : tasks) {
            if (!linked.contains(task->id()))
                lines.append(QStringLiteral("task ") + describe(task));
        }
        return lines;
    }

private:
    // Gives short names to the two fixed times. Any other time is printed in full, so an
    // unexpected one shows up in the failed comparison instead of being hidden.
    static QString timeName(const std::optional<QDateTime> &time)
    {
        if (!time)
            return QStringLiteral("none");
        if (*time == now)
            return QStringLiteral("now");
        if (*time == then)
            return QStringLiteral("then");
        return time->toString(Qt::ISODate);
    }
    QString relative(const QString &path) const
    {
        // The slash is part of the comparison, so a sibling folder such as Linked2 does not pass
        // as being inside Linked. The cut then drops the root and that slash, leaving for example
        // b/c.md.
        if (path.startsWith(files.root() + QLatin1Char('/')))
            return path.mid(files.root().size() + 1);
        // Expects a path built with the fixture's outside(): its base is cut off by length alone.
        // What remains of such a path is, for example, Other/x.md, printed as outside:Other/x.md.
        return QStringLiteral("outside:") + path.mid(files.outside(QString()).size());
    }
};

using Setup = std::function<void(Mirror &)>;
using Files = QMap<QString, QString>;

// Takes bytes rather than text, so a test can write content that is not valid UTF-8. Missing
// parent directories are created first. The file is closed when the local object goes out of
// scope, so the bytes are in place when the caller goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, just like an empty one. The failure case with a
// deleted file depends on this: its reads before and after both give an empty array and compare
// equal.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Lets a test data column carry a Setup value. It has to stand at global scope, outside the
// unnamed namespace, and before the first column of that type is added.
Q_DECLARE_METATYPE(Setup)

class TestTaskMirrorEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the files by path below the root, a function that fills the store, the
    // expected dump and the expected result of the first pass.
    void runPass_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("changes");

        const QString milk = QStringLiteral("Buy milk");
        // The expected line has no "modified": losing the marker changes the state of the link,
        // while the task itself is left alone.
        QTest::newRow("a marker in no file: broken") << Files { { "a.md", "# Plans\n" } }
                                                    << Setup([=](Mirror &m) {
                                                           m.link(m.task(milk), "AAAA0001", m.files.path("a.md"));
                                                       })
                                                    << QStringList { "AAAA0001 a.md broken: Buy milk open completed:none order:0" } << true;
        // The link names a.md and starts out broken, but the marker stands in b/c.md. The marker
        // decides where the link points, not the path stored before.
        QTest::newRow("found again elsewhere: resolved at the new path")
            << Files { { "b/c.md", open(milk, "AAAA0001") } }
            << Setup([=](Mirror &m) {
                   m.link(m.task(milk), "AAAA0001", m.files.path("a.md"), TaskNoteLinkState::broken);
               })
            << QStringList { "AAAA0001 b/c.md resolved: Buy milk open completed:none order:0" } << true;
        // The file is the side that changed, so its tick is carried into the store. The completion
        // time is the time given to the pass.
        QTest::newRow("ticked: completed now")
            << Files { { "a.md", ticked(milk, "AAAA0001") } }
            << Setup([=](Mirror &m) { m.link(m.task(milk), "AAAA0001", m.files.path("a.md")); })
            << QStringList { "AAAA0001 a.md resolved: Buy milk done completed:now order:0 modified" } << true;
        // Line and task are both ticked already, so only the title moves across. Completion stays
        // at the earlier time, although the modification time becomes that of the pass.
        QTest::newRow("new title on a ticked line: completion time kept")
            << Files { { "a.md", ticked("Buy oat milk", "AAAA0001") } }
            << Setup([=](Mirror &m) { m.link(m.task(milk, true, then), "AAAA0001", m.files.path("a.md")); })
            << QStringList { "AAAA0001 a.md resolved: Buy oat milk done completed:then order:0 modified" } << true;
        QTest::newRow("unticked: completion time cleared")
            << Files { { "a.md", open(milk, "AAAA0001") } }
            << Setup([=](Mirror &m) { m.link(m.task(milk, true, then), "AAAA0001", m.files.path("a.md")); })
            << QStringList { "AAAA0001 a.md resolved: Buy milk open completed:none order:0 modified" } << true;
        // Nothing differs between line and task, so the pass has to answer false and leave the
        // modification time alone.
        QTest::newRow("unchanged line: task untouched")
            << Files { { "a.md", ticked(milk, "AAAA0001") } }
            << Setup([=](Mirror &m) { m.link(m.task(milk, true, then), "AAAA0001", m.files.path("a.md")); })
            << QStringList { "AAAA0001 a.md resolved: Buy milk done completed:then order:0" } << false;
        // The link holds AAAA0001 and the file aaaa0001. They match regardless of case, and the
        // link keeps its upper-case spelling.
        QTest::newRow("lower-case marker in the file")
            << Files { { "a.md", open(milk, "aaaa0001") } }
            << Setup([=](Mirror &m) {
                   m.link(m.task(milk), "AAAA0001", m.files.path("a.md"), TaskNoteLinkState::broken);
               })
            << QStringList { "AAAA0001 a.md resolved: Buy milk open completed:none order:0" } << true;
        // A trashed task still follows its line: it is completed, yet its trash time stays as it
        // was. Its order stays 0 as well, although another task stands at 3, so it is not moved to
        // the end like a new one.
        QTest::newRow("a task in the Trash stays there")
            << Files { { "a.md", ticked(milk, "AAAA0001") } }
            << Setup([=](Mirror &m) {
                   m.task(QStringLiteral("Older"))->setManualOrder(3);
                   TodoTask *task = m.task(milk);
                   task->setDeletedAt(then);
                   m.link(task, "AAAA0001", m.files.path("a.md"));
               })
            << QStringList { "AAAA0001 a.md resolved: Buy milk done completed:now order:0 trashed:then modified",
                   "task Older open completed:none order:3" } << true;
        // Trashed tasks count when the next order is chosen: the highest order is 9, on the
        // trashed task, so the new one gets 10 and not 5.
        QTest::newRow("fresh marker: a new task after every other, upper-case link")
            << Files { { "a.md", QStringLiteral("intro\n") + open("Call Bob", "bbbb0002") } }
            << Setup([=](Mirror &m) {
                   m.task(QStringLiteral("Trashed"), false, std::nullopt, 9)->setDeletedAt(then);
                   m.task(QStringLiteral("Other"), false, std::nullopt, 4);
               })
            << QStringList { "BBBB0002 a.md resolved: Call Bob open completed:none order:10 modified",
                   "task Trashed open completed:none order:9 trashed:then", "task Other open completed:none order:4" } << true;
        // With an empty store numbering starts at 0 and runs on across files: two lines in a.md
        // take 0 and 1, the line in b.md takes 2.
        QTest::newRow("fresh ticked markers: completed now, ordered as they stand")
            << Files { { "a.md", ticked("One", "CCCC0001") + open("Two", "CCCC0002") },
                   { "b.md", open("Three", "CCCC0003") } }
            << Setup([](Mirror &) {})
            << QStringList { "CCCC0001 a.md resolved: One done completed:now order:0 modified",
                   "CCCC0002 a.md resolved: Two open completed:none order:1 modified",
                   "CCCC0003 b.md resolved: Three open completed:none order:2 modified" } << true;
        // The marker already belongs to a task through its note marker id, again compared without
        // regard to case. The line therefore yields neither a link nor a second task, and the pass
        // reports no change.
        QTest::newRow("a note's task line creates nothing")
            << Files { { "a.md", open("Copied", "dddd0004") } }
            << Setup([](Mirror &m) { m.task(QStringLiteral("From a note"))->setNoteMarkerID(QStringLiteral("DDDD0004")); })
            << QStringList { "task From a note open completed:none order:0" } << false;
        QTest::newRow("one marker in two files: the later file wins")
            << Files { { "a.md", open("First", "EEEE0005") }, { "b/c.md", ticked("Second", "EEEE0005") } }
            << Setup([=](Mirror &m) { m.link(m.task(milk), "EEEE0005", m.files.path("x.md")); })
            << QStringList { "EEEE0005 a.md resolved: First open completed:none order:0 modified" } << true;
        // Two lines with one marker make one task, not two. Its title and tick come from the
        // second line, and it takes order 0.
        QTest::newRow("one marker twice in a file: the later line wins")
            << Files { { "a.md", open("First", "EEEE0005") + ticked("Second", "EEEE0005") } }
            << Setup([](Mirror &) {})
            << QStringList { "EEEE0005 a.md resolved: Second done completed:now order:0 modified" } << true;
        // The two links have equal markers and paths, so only their order can tell them apart. The
        // second becomes broken, and its task keeps the title Copy instead of taking the title of
        // the line.
        QTest::newRow("two links with one marker: the first takes it")
            << Files { { "a.md", open(milk, "FFFF0006") } }
            << Setup([=](Mirror &m) {
                   m.link(m.task(milk), "FFFF0006", m.files.path("a.md"));
                   m.link(m.task(QStringLiteral("Copy")), "FFFF0006", m.files.path("a.md"));
               })
            << QStringList { "FFFF0006 a.md resolved: Buy milk open completed:none order:0",
                   "FFFF0006 a.md broken: Copy open completed:none order:0" } << true;
        // The task is moved to the Trash, not deleted, so it still appears in the dump. It is
        // printed as a plain task because no link names it any more.
        QTest::newRow("a link outside the folder: removed, its task to the Trash")
            << Files { { "a.md", open(milk, "AAAA0001") } }
            << Setup([=](Mirror &m) {
                   m.link(m.task(milk), "AAAA0001", m.files.path("a.md"));
                   m.link(m.task(QStringLiteral("Elsewhere")), "BBBB0002", m.files.outside("Other/x.md"));
               })
            << QStringList { "AAAA0001 a.md resolved: Buy milk open completed:none order:0",
                   "task Elsewhere open completed:none order:0 trashed:now modified" } << true;
        // Linked2 starts with the same letters as Linked, so comparing paths without the
        // separating slash would take this link for one inside the folder and keep it.
        QTest::newRow("a sibling whose name begins with the root's is outside")
            << Files {}
            << Setup([=](Mirror &m) {
                   m.link(m.task(QStringLiteral("Sibling")), "BBBB0002", m.files.outside("Linked2/x.md"));
               })
            << QStringList { "task Sibling open completed:none order:0 trashed:now modified" } << true;
    }
    void runPass()
    {
        QFETCH(Files, files);
        QFETCH(Setup, setup);
        QFETCH(QStringList, expected);
        QFETCH(bool, changes);
        Mirror mirror;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            mirror.files.add({ it.key() }, { { it.key(), it.value() } });
        setup(mirror);
        // Committing first leaves the context without pending changes. Whatever is found unsaved
        // after the pass would then come from the pass itself.
        mirror.store.commit();

        QCOMPARE(mirror.runPass(), changes);
        QCOMPARE(mirror.dump(), expected);
        QVERIFY(!mirror.store.context().hasChanges()); // saved when changed
        // A second pass over the same files finds nothing to do.
        QVERIFY(!mirror.runPass());
        // Both passes use the same time, so this comparison could miss a task that was stamped
        // twice. The returned value checked just above is what can tell.
        QCOMPARE(mirror.dump(), expected);
    }

    void passReportsWhetherItChanged()
    {
        Mirror mirror;
        mirror.files.add({ "a.md" }, { { "a.md", ticked("Buy milk", "AAAA0001") } });
        mirror.link(mirror.task(QStringLiteral("Buy milk"), true, then), "AAAA0001", mirror.files.path("a.md"));
        mirror.store.commit();
        QVERIFY(!mirror.runPass());
        // Only the character in the box differs, so the file keeps its size while its content
        // changes.
        mirror.files.add({ "a.md" }, { { "a.md", open("Buy milk", "AAAA0001") } });
        QVERIFY(mirror.runPass());
        QVERIFY(!mirror.store.context().hasChanges());
    }

    // Links are only removed when the folder list is known to be whole and
    // the place of every folder is known; a missing folder keeps the links
    // below the place it was linked at.
    void linksStayUnlessEveryFolderIsKnown_data()
    {
        // Handed to the pass as its second argument: whether the list of folders is the whole list
        // or may still lack some.
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("missingFolder"); // "": none; "no place": its link cannot be read; else its place
        QTest::addColumn<bool>("withLinkedFolder");
        QTest::addColumn<QStringList>("expected");
        // With a complete and empty list no folder holds a.md either, so even the link inside the
        // fixture's own folder is removed.
        QTest::newRow("no folder at all, list loaded: every link goes")
            << true << "" << false
            << QStringList { "task Inside open completed:none order:0 trashed:now modified",
                   "task Outside open completed:none order:0 trashed:now modified" };
        // The same empty list, but not known to be complete. No file is looked at, so no marker is
        // found and both links break, yet neither task goes to the Trash.
        QTest::newRow("no folder, list not loaded: links stay, broken")
            << false << "" << false
            << QStringList { "AAAA0001 a.md broken: Inside open completed:none order:0",
                   "BBBB0002 outside:Other/x.md broken: Outside open completed:none order:0" };
        // The missing folder could be anywhere, so the outside link might lie below it. It breaks
        // but is kept.
        QTest::newRow("one folder missing, its place unknown: links stay")
            << true << "no place" << true
            << QStringList { "AAAA0001 a.md resolved: Inside open completed:none order:0",
                   "BBBB0002 outside:Other/x.md broken: Outside open completed:none order:0" };
        QTest::newRow("one folder missing where the outside link is: it stays")
            << true << "Other" << true
            << QStringList { "AAAA0001 a.md resolved: Inside open completed:none order:0",
                   "BBBB0002 outside:Other/x.md broken: Outside open completed:none order:0" };
        // Other/x.md does not lie below Another, and all places are known, so nothing can still
        // account for this link.
        QTest::newRow("one folder missing elsewhere: the outside link goes")
            << true << "Another" << true
            << QStringList { "AAAA0001 a.md resolved: Inside open completed:none order:0",
                   "task Outside open completed:none order:0 trashed:now modified" };
        // Oth is the beginning of the text Other/x.md but not a folder above it. The comparison
        // has to stop at whole path parts.
        QTest::newRow("a folder missing where the sibling's name begins: the link goes")
            << true << "Oth" << true
            << QStringList { "AAAA0001 a.md resolved: Inside open completed:none order:0",
                   "task Outside open completed:none order:0 trashed:now modified" };
        QTest::newRow("every folder found: the outside link goes")
            << true << "" << true
            << QStringList { "AAAA0001 a.md resolved: Inside open completed:none order:0",
                   "task Outside open completed:none order:0 trashed:now modified" };
    }
    void linksStayUnlessEveryFolderIsKnown()
    {
        QFETCH(bool, complete);
        QFETCH(QString, missingFolder);
        QFETCH(bool, withLinkedFolder);
        QFETCH(QStringList, expected);
        Mirror mirror;
        mirror.files.add({ "a.md" }, { { "a.md", open("Inside", "AAAA0001") } });
        mirror.link(mirror.task(QStringLiteral("Inside")), "AAAA0001", mirror.files.path("a.md"));
        mirror.link(mirror.task(QStringLiteral("Outside")), "BBBB0002", mirror.files.outside("Other/x.md"));
        mirror.store.commit();

        QList<LinkedFolder> folders;
        if (withLinkedFolder)
            folders.append(mirror.folder());
        if (!missingFolder.isEmpty()) {
            // A missing folder is one without a root path or items. Its linked path is the one
            // hint to where it was, and it stays empty in the "no place" case.
            LinkedFolder missing;
            missing.refID = QUuid::createUuid();
            missing.displayName = QStringLiteral("Other");
            if (missingFolder != u"no place")
                missing.linkedPath = mirror.files.outside(missingFolder);
            folders.append(missing);
        }
        mirror.engine.runPass(folders, complete, now);
        QCOMPARE(mirror.dump(), expected);
    }

    // A file removed after the scan, or one that cannot be read, holds no
    // markers: its links break, nothing is removed.
    void unreadableFileBreaksItsLinks()
    {
        Mirror mirror;
        mirror.files.add({ "a.md" }, { { "a.md", open("Buy milk", "AAAA0001") } });
        mirror.link(mirror.task(QStringLiteral("Buy milk")), "AAAA0001", mirror.files.path("a.md"));
        mirror.store.commit();
        // Taken before the file is deleted, so the listing still names a.md when the pass tries to
        // read it. Scanning after the removal would test a file that is simply absent from the
        // listing.
        const LinkedFolder folder = mirror.folder();
        QVERIFY(QFile::remove(mirror.files.path("a.md")));
        QVERIFY(mirror.engine.runPass({ folder }, true, now));
        QCOMPARE(mirror.dump(), QStringList { "AAAA0001 a.md broken: Buy milk open completed:none order:0" });
    }

    // Markers kept between passes never hide a change: an edit that keeps
    // the size, right after a pass, and one that also puts the old
    // modification time back.
    void changedFilesAreReadAgain()
    {
        Mirror mirror;
        mirror.files.add({ "a.md" }, { { "a.md", open("Buy milk", "AAAA0001") } });
        mirror.link(mirror.task(QStringLiteral("Buy milk")), "AAAA0001", mirror.files.path("a.md"));
        mirror.store.commit();
        // The system call below takes the name as raw bytes, so the path is converted to the
        // encoding Qt uses for file names.
        const QByteArray path = QFile::encodeName(mirror.files.path("a.md"));
        // The first entry is the access time, the second the modification time. Both are set to
        // the earlier fixed moment, far behind the real clock.
        const timespec old[2] = { { then.toSecsSinceEpoch(), 0 }, { then.toSecsSinceEpoch(), 0 } };
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), old, 0), 0);
        QVERIFY(!mirror.runPass());

        // The same size, written at once.
        writeFile(mirror.files.path("a.md"), ticked("Buy milk", "AAAA0001").toUtf8());
        QVERIFY(mirror.runPass());
        QCOMPARE(mirror.dump(), QStringList { "AAAA0001 a.md resolved: Buy milk done completed:now order:0 modified" });

        // Settled in the past, then edited in place with its time put back.
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), old, 0), 0);
        QVERIFY(!mirror.runPass());
        writeFile(mirror.files.path("a.md"), open("Buy milk", "AAAA0001").toUtf8());
        // Size and modification time are now the same as at the previous pass, so those two alone
        // could not reveal the edit. The call cannot put back the file's status change time;
        // setting the times moves that one forward.
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), old, 0), 0);
        QVERIFY(mirror.runPass());
        // Fields are counted from 0 and split at spaces: 0 is the marker, 1 the path, 2
        // "resolved:", 3 and 4 the title, 5 "open". Completion time and the modified mark are left
        // out of the comparison.
        QCOMPARE(mirror.dump().first().section(QLatin1Char(' '), 2, 5), QStringLiteral("resolved: Buy milk open"));
    }

    // With what changed given, a pass takes files nobody reported from the
    // previous pass and reads only the reported ones (a folder stands for
    // all below it); without it, it compares every file's stamp.
    void onlyReportedFilesAreReadAgain()
    {
        Mirror mirror;
        // Set before the first pass, because the checks below count on markers being kept between
        // passes even for files written moments earlier.
        mirror.engine.setSettleTime(std::chrono::seconds(0));
        mirror.files.add({ "Sub/a.md" }, { { "Sub/a.md", open("One", "AAAA0001") } });
        TodoTask *task = mirror.task(QStringLiteral("One"));
        mirror.link(task, "AAAA0001", mirror.files.path("Sub/a.md"));
        mirror.store.commit();
        const FolderWatcher::Changes nothing;
        // Although nothing is reported, this first pass has no earlier one to draw on and must
        // read the file. Had it found no marker, the link would have broken and the result would
        // be true.
        QVERIFY(!mirror.engine.runPass({ mirror.folder() }, true, now, &nothing));

        // Rewrites the line under the same marker without running a pass, so each check below
        // starts with a title on disk that the store does not have yet.
        const auto retitle = [&mirror](const QString &title) {
            mirror.files.add({ "Sub/a.md" }, { { "Sub/a.md", open(title, "AAAA0001") } });
        };
        retitle(QStringLiteral("Two"));
        // The file already says Two, but the report names no path. The pass goes by what it read
        // before, and the task stays at One.
        QVERIFY(!mirror.engine.runPass({ mirror.folder() }, true, now, &nothing));
        QCOMPARE(task->title(), QStringLiteral("One"));
        // The first member holds the reported paths, the second says whether everything may have
        // changed.
        const FolderWatcher::Changes file { { mirror.files.path("Sub/a.md") }, false };
        QVERIFY(mirror.engine.runPass({ mirror.folder() }, true, now, &file));
        QCOMPARE(task->title(), QStringLiteral("Two"));

        retitle(QStringLiteral("Three"));
        const FolderWatcher::Changes folder { { mirror.files.path("Sub") }, false };
        QVERIFY(mirror.engine.runPass({ mirror.folder() }, true, now, &folder));
        QCOMPARE(task->title(), QStringLiteral("Three"));

        retitle(QStringLiteral("Four"));
        // No path is named, but the flag is set, so the pass may not rely on the short list and
        // has to find the new title itself.
        const FolderWatcher::Changes everything { {}, true };
        QVERIFY(mirror.engine.runPass({ mirror.folder() }, true, now, &everything));
        QCOMPARE(task->title(), QStringLiteral("Four"));

        retitle(QStringLiteral("Five"));
        QVERIFY(mirror.engine.runPass({ mirror.folder() }, true, now));
        QCOMPARE(task->title(), QStringLiteral("Five"));

        // A change to the file a symbolic link leads to is reported at that
        // file's path, not at the link's.
        mirror.files.add({ "assets/real.md" }, { { "assets/real.md", open("Six", "BBBB0002") } });
        // The real file lies in the folder named as the asset folder, while the link stands at the
        // root as b.md. The marker is expected under b.md, the path of the link.
        QVERIFY(QFile::link(mirror.files.path("assets/real.md"), mirror.files.path("b.md")));
        QVERIFY(mirror.engine.runPass({ mirror.folder() }, true, now, &everything));
        // The first task has order 0, so the one created from the linked file gets 1.
        QVERIFY(mirror.dump().contains(QStringLiteral("BBBB0002 b.md resolved: Six open completed:none order:1 modified")));
        mirror.files.add({ "assets/real.md" }, { { "assets/real.md", ticked("Seven", "BBBB0002") } });
        // Not even the path of the real file is reported here, and the edit must still be seen
        // through b.md. A file reached through a symbolic link therefore cannot be skipped just
        // because no report names it.
        QVERIFY(mirror.engine.runPass({ mirror.folder() }, true, now, &nothing));
        QVERIFY(mirror.dump().contains(QStringLiteral("BBBB0002 b.md resolved: Seven done completed:now order:1 modified")));
    }

    // Files read ahead of a pass (on another thread) are the files the pass
    // would read; the pass takes what was read while the file's stamp is the
    // one it was read under, and reads a file changed since itself. A long
    // file reads in parts of lines as it reads whole.
    void filesReadAheadServeThePass()
    {
        Mirror mirror;
        mirror.engine.setSettleTime(std::chrono::seconds(0));
        QString longText;
        // The text grows past 3 * 1024 * 1024 = 3145728 UTF-16 units. The letters ü and ï take two
        // bytes each in UTF-8, so a part of the file may end in the middle of a character as well
        // as in the middle of a line.
        for (int i = 0; longText.size() < 3 * 1024 * 1024; ++i)
            longText += QStringLiteral("Line %1 of a long file, and ünïcode.\n").arg(i);
        // The long file has one marker before the long text and one after it, so both the first
        // and the last part read have to yield a task.
        mirror.files.add({ "a.md", "b.md", "long.md" },
            { { "a.md", open("One", "AAAA0001") }, { "b.md", open("Two", "BBBB0002") },
                { "long.md", open("First", "CCCC0003") + longText + ticked("Last", "DDDD0004") } });
        const FolderWatcher::Changes everything { {}, true };
        QCOMPARE(mirror.engine.filesToRead({ mirror.folder() }, &everything).size(), 3);
        // Creates four tasks, numbered 0 to 3 in the order of files and lines. The marker at the
        // end of long.md gets 3, which the check near the end of this test expects again.
        QVERIFY(mirror.engine.runPass({ mirror.folder() }, true, now, &everything));
        const FolderWatcher::Changes nothing;
        // After a pass and with nothing reported, no file is left to read ahead.
        QVERIFY(mirror.engine.filesToRead({ mirror.folder() }, &nothing).isEmpty());

        // Retitles a.md and the last line of long.md, and drops the first task line of long.md
        // altogether. The file b.md stays as it was and must not be listed again.
        mirror.files.add({ "a.md", "long.md" },
            { { "a.md", open("One, retitled", "AAAA0001") },
                { "long.md", longText + ticked("Last, retitled", "DDDD0004") } });
        const FolderWatcher::Changes changed { { mirror.files.path("a.md"), mirror.files.path("long.md") },
            false };
        const QList<TaskMirrorEngine::FileToRead> files
            = mirror.engine.filesToRead({ mirror.folder() }, &changed);
        QCOMPARE(files.size(), 2);
        QHash<QString, TaskMirrorEngine::ReadAhead> read;
        for (const TaskMirrorEngine::FileToRead &file : files) {
            QCOMPARE(file.root, mirror.files.root());
            // The result may be empty, so only files that could be read are kept. They are stored
            // under their path, which is how the engine gets them.
            if (auto markers = TaskMirrorEngine::readAhead(file))
                read.insert(file.path, std::move(*markers));
        }
        QCOMPARE(read.size(), 2);
        // a.md changes again after it was read ahead: the pass reads it.
        mirror.files.add({ "a.md" }, { { "a.md", open("One, retitled twice", "AAAA0001") } });
        // Has to come before the pass that is to use it. The map is moved into the engine and is
        // not used here afterwards.
        mirror.engine.takeReadAhead(std::move(read));
        QVERIFY(mirror.engine.runPass({ mirror.folder() }, true, now, &changed));
        const QStringList tasks = mirror.dump();
        // "One, retitled" was read ahead, but the file on disk says "retitled twice". Finding the
        // latter shows that the outdated result was dropped.
        QVERIFY2(tasks.contains(QStringLiteral(
                     "AAAA0001 a.md resolved: One, retitled twice open completed:none order:0 modified")),
            qPrintable(tasks.join(u'\n')));
        // The order is still 3 and the marker the same: the existing task was retitled and ticked,
        // not replaced by a new one.
        QVERIFY(tasks.contains(
            QStringLiteral("DDDD0004 long.md resolved: Last, retitled done completed:now order:3 modified")));
        // The line with this marker was taken out of long.md, so its link may remain but must not
        // count as resolved.
        QVERIFY(!tasks.join(u'\n').contains(QStringLiteral("CCCC0003 long.md resolved")));
    }

    void linkForTask()
    {
        Mirror mirror;
        const TodoTask *task = mirror.task(QStringLiteral("Bound"));
        const TaskNoteLink *link = mirror.link(task, "AAAA0001", mirror.files.path("a.md"));
        // Compares pointers: the answer has to be the very record in the store, not an equal copy.
        // An unknown id gives null.
        QCOMPARE(mirror.engine.linkForTask(task->id()), link);
        QCOMPARE(mirror.engine.linkForTask(QUuid::createUuid()), nullptr);
    }

    void appendTaskLine_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QByteArray>("after");
        // An empty file does not end in a line feed either, so it gets one first and the task line
        // becomes the second line.
        QTest::newRow("empty file: an empty first line")
            << QByteArray() << "Buy milk" << false << QByteArray("\n- [ ] Buy milk <!-- kelvo:task:AAAA0001 -->\n");
        QTest::newRow("no line feed at the end: one first")
            << QByteArray("# Plans") << "Buy milk" << true
            << QByteArray("# Plans\n- [x] Buy milk <!-- kelvo:task:AAAA0001 -->\n");
        QTest::newRow("line feed at the end")
            << QByteArray("# Plans\n") << "Buy milk" << false
            << QByteArray("# Plans\n- [ ] Buy milk <!-- kelvo:task:AAAA0001 -->\n");
        // Each line break becomes one space, the pair of carriage return and line feed included.
        // Removing the foreign marker leaves "Buy milk now " with its trailing space, and the line
        // adds another before its own marker, hence the two spaces.
        QTest::newRow("a title of several lines with a marker in it stays one line")
            << QByteArray("x\n") << "Buy\nmilk\r\nnow <!-- kelvo:task:BBBB0002 -->" << false
            << QByteArray("x\n- [ ] Buy milk now  <!-- kelvo:task:AAAA0001 -->\n");
    }
    void appendTaskLine()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, title);
        QFETCH(bool, done);
        QFETCH(QByteArray, after);
        Mirror mirror;
        writeFile(mirror.files.path("a.md"), before);
        // The marker is given in lower case, while the rows expect it in upper case in the file.
        // The state starts as broken, so the resolved state checked below has to come from
        // appending.
        TaskNoteLink *link = mirror.link(mirror.task(title, done), "aaaa0001", mirror.files.path("a.md"),
            TaskNoteLinkState::broken);
        mirror.store.commit();

        QVERIFY(mirror.engine.appendTaskLine(*link, { mirror.folder() }));
        QCOMPARE(readFile(mirror.files.path("a.md")), after);
        QCOMPARE(link->state(), TaskNoteLinkState::resolved);
        // Appending saves the new link state itself; the caller has no commit to make.
        QVERIFY(!mirror.store.context().hasChanges());
    }

    // Every way appending can fail leaves the file and the link as they were.
    void appendTaskLineFailures_data()
    {
        // The function runs on a setup that would otherwise succeed, so each row spoils just one
        // condition.
        QTest::addColumn<Setup>("breakIt");
        // The link stays behind, naming a task id the store no longer holds, so there is no title
        // to write.
        QTest::newRow("task gone") << Setup([](Mirror &m) {
            m.store.context().deleteRecord(m.store.context().fetch<TodoTask>().first());
        });
        QTest::newRow("file gone") << Setup([](Mirror &m) { QVERIFY(QFile::remove(m.files.path("a.md"))); });
        // The file exists and the link points to it, so its place outside the linked folder is the
        // one thing that stands in the way.
        QTest::newRow("file outside every linked folder") << Setup([](Mirror &m) {
            writeFile(m.files.outside("Other/a.md"), "# Other\n");
            m.store.context().fetch<TaskNoteLink>().first()->setFilePath(m.files.outside("Other/a.md"));
        });
        // In UTF-8 the byte E9 opens a sequence of three bytes, but a line feed follows it, so the
        // content cannot be decoded.
        QTest::newRow("file holds bytes that are not UTF-8")
            << Setup([](Mirror &m) { writeFile(m.files.path("a.md"), "caf\xe9\n"); });
    }
    void appendTaskLineFailures()
    {
        QFETCH(Setup, breakIt);
        Mirror mirror;
        writeFile(mirror.files.path("a.md"), "# Plans\n");
        TaskNoteLink *link = mirror.link(mirror.task(QStringLiteral("Buy milk")), "AAAA0001",
            mirror.files.path("a.md"), TaskNoteLinkState::broken);
        breakIt(mirror);
        mirror.store.commit();
        // Read after the setup was spoiled, and through the link's own path, because one row
        // points the link at another file.
        const QByteArray before = readFile(link->filePath());

        QVERIFY(!mirror.engine.appendTaskLine(*link, { mirror.folder() }));
        QCOMPARE(readFile(link->filePath()), before);
        QCOMPARE(link->state(), TaskNoteLinkState::broken);
        QVERIFY(!mirror.store.context().hasChanges());
    }

    void relink_data()
    {
        QTest::addColumn<QString>("picked"); // relative to the root
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("linkPath");
        QTest::addColumn<QByteArray>("after");
        // The line is ticked and its marker is in lower case, while the task is open and the
        // link's marker is in upper case. The marker has to match anyway, and the file must keep
        // these exact bytes.
        const QByteArray holding = "# B\n- [x] Buy milk <!-- kelvo:task:aaaa0001 -->\n";
        QTest::newRow("the file holds the marker: resolved, file untouched")
            << "b.md" << holding << true << "b.md" << holding;
        // The appended line has an open box, taken from the task, and the marker of the link.
        QTest::newRow("no marker there: the line is appended")
            << "b.md" << QByteArray("# B\n") << true << "b.md"
            << QByteArray("# B\n- [ ] Buy milk <!-- kelvo:task:AAAA0001 -->\n");
        // Both spellings name the same file. Storing the short one lets the path be compared with
        // the paths found by a scan.
        QTest::newRow("a path through .. is stored resolved")
            << "sub/../b.md" << holding << true << "b.md" << holding;
        QTest::newRow("not a Markdown file: refused")
            << "b.txt" << QByteArray("# B\n") << false << "a.md" << QByteArray("# B\n");
        // The path starts at the root and climbs out of it with "..", so being put together from
        // the root does not make it count as inside.
        QTest::newRow("outside every linked folder: refused")
            << "../Other/b.md" << QByteArray("# B\n") << false << "a.md" << QByteArray("# B\n");
    }
    void relink()
    {
        QFETCH(QString, picked);
        QFETCH(QByteArray, before);
        QFETCH(bool, accepted);
        QFETCH(QString, linkPath);
        QFETCH(QByteArray, after);
        Mirror mirror;
        // The directory sub has to exist, because one row picks its file by a path that leads
        // through it and back.
        mirror.files.add({ "a.md", "sub/" });
        const QString pickedPath = mirror.files.path(picked);
        // Written at the cleaned path, while relink receives the path exactly as picked, dots
        // included.
        writeFile(QDir::cleanPath(pickedPath), before);
        TaskNoteLink *link = mirror.link(mirror.task(QStringLiteral("Buy milk")), "AAAA0001",
            mirror.files.path("a.md"), TaskNoteLinkState::broken);
        mirror.store.commit();

        QCOMPARE(mirror.engine.relink(*link, pickedPath, { mirror.folder() }), accepted);
        QCOMPARE(link->filePath(), mirror.files.path(linkPath));
        // A refusal changes nothing: the link still points at a.md and stays broken, as it was set
        // up.
        QCOMPARE(link->state(), accepted ? TaskNoteLinkState::resolved : TaskNoteLinkState::broken);
        QCOMPARE(readFile(QDir::cleanPath(pickedPath)), after);
        QVERIFY(!mirror.store.context().hasChanges());
    }

    void taskLineTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "Buy milk" << "Buy milk";
        // Six breaks give six spaces. A carriage return followed by a line feed counts as one
        // break, otherwise two spaces would stand between b and c.
        QTest::newRow("line breaks of every kind") << "a\nb\r\nc\rd\u2028e\u2029f\u0085g" << "a b c d e f g";
        // The spaces on either side of the removed comment both stay, so two of them meet in the
        // result.
        QTest::newRow("a whole marker comment") << "a <!-- kelvo:task:ABCD1234 --> b" << "a  b";
        // Without an end there is no whole comment to remove. The opening part goes, up to the
        // colon before the id, and the id itself stays as plain text.
        QTest::newRow("a marker in any case, no end") << "a <!--KELVO:TASK:abcd1234" << "a abcd1234";
        QTest::newRow("other comments stay") << "a <!-- note --> b" << "a <!-- note --> b";
        // The escape takes exactly four hex digits, so the last c is a letter of the title and not
        // part of the form feed's code.
        QTest::newRow("vertical tab and form feed") << "a\u000bb\u000cc"
                                                    << "a b c";
        QTest::newRow("three nested marker openers") << "a <!-- <!-- <!-- kelvo:task:ABCD1234 --> b"
                                                     << "a  b";
        // The text between the outer opener and the marker, here x, goes with it, so no half-open
        // comment is left to swallow the line's own marker.
        QTest::newRow("a marker inside another comment") << "a <!-- x <!-- kelvo:task:ABCD1234 --> b"
                                                         << "a  b";
        // Taking out the inner marker joins the pieces around it into a new one, so a single round
        // of removal would leave a working marker in the title. The removal has to hold for its
        // own result too.
        QTest::newRow("a marker that a removal puts together")
            << "a <!<!-- kelvo:task:ABCD1234 -->-- kelvo:task:ABCD1234 --> b"
            << "a  b";
        QTest::newRow("nested openers, no end") << "a <!-- <!--kelvo:task:abcd1234"
                                                << "a abcd1234";
    }
    void taskLineTitles()
    {
        QFETCH(QString, title);
        QFETCH(QString, safe);
        QCOMPARE(TaskLineText::safeTitle(title), safe);
        const QString line = TaskLineText::line(title, true, u"ABCD1234");
        // The title is handed in raw and comes out in its safe form, so callers need not clean it
        // before building a line.
        QCOMPARE(line, QStringLiteral("- [x] ") + safe + QStringLiteral(" <!-- kelvo:task:ABCD1234 -->"));
        // The line reads back as one task line, bound to its own marker.
        const QList<MarkdownTaskScanner::Marker> markers = MarkdownTaskScanner::scan(line);
        QCOMPARE(markers.size(), 1);
        QCOMPARE(markers[0].id, QStringLiteral("ABCD1234"));
        // A safe title may keep a space at its end, as in the append case with several lines. The
        // scanner's title is therefore compared with the trimmed form.
        QCOMPARE(markers[0].title, safe.trimmed());
    }
};

// Runs the tests with a core application object only, so no display is needed. The include after
// it brings in the generated meta-object code, which is needed here because the test class is
// declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestTaskMirrorEngine)
#include "tst_taskmirrorengine.moc"
