/*
 * Builds a synthetic library through the store's own object context, then lets benchmarks weigh
 * the store against a plain SQLite read of the same files. The content follows from the loop
 * counters and one seeded generator, so runs of the same size get comparable data. Generation
 * works in memory with autosave off and ends in a single save. The benchmark runner owns the
 * temporary folder, so the library exists just while that function is running.
 */
#include "LibraryGenerator.h"

#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/Schema.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <QTimeZone>
#include <sqlite3.h>

namespace kelvo::bench {

QString generateLibrary(const QString &folder, const LibrarySize &size)
{
    KelvoStore::Environment environment = KelvoStore::Environment::standard();
    environment.directory = folder;
    auto opened = KelvoStore::open(false, environment);
    if (!opened)
        return opened.error().message;
    ModelContext &context = opened.value()->mainContext();
    context.setAutosaveEnabled(false);
    // The fixed seed repeats the same draws on each run. Due dates, reminders and attachment bytes
    // share this one sequence, so changing the attachment size or count also shifts the dates of
    // later tasks.
    QRandomGenerator random(20261213);
    const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());

    QList<TaskList *> lists;
    for (int i = 0; i < size.lists; ++i)
        lists << context.insert(std::make_shared<TaskList>(QStringLiteral("List %1").arg(i), i));

    for (int i = 0; i < size.tasks; ++i) {
        auto task = std::make_shared<TodoTask>(
            QStringLiteral("Task %1 #tag%2 with a title of ordinary length").arg(i).arg(i % 40));
        task->setNoteText(
            i % 4 == 0 ? QStringLiteral("Some notes about task %1, a sentence or two.").arg(i) : QString());
        task->setManualOrder(i);
        task->setIsCompleted(i % 3 == 0);
        // Offsets of 0 to 364 days keep due dates within 2026. Reminders are drawn separately in
        // whole hours, so a task's reminder bears no relation to its due date.
        if (i % 2 == 0)
            task->setDueDate(start.addDays(random.bounded(365)));
        if (i % 7 == 0)
            task->setReminderDate(start.addSecs(qint64(random.bounded(365 * 24)) * 3600));
        task->setIsImportant(i % 11 == 0);
        // Tasks go round the lists in turn: with 200 lists, task 0 and task 200 both land in list
        // 0. At least one list is needed whenever there are tasks, since the remainder divides by
        // their number.
        task->setList(lists[i % size.lists]);
        // The task goes into the store first: linking steps and attachments
        // to a task of the store inserts them, while a task outside it holds
        // no more than pointers to them.
        context.insert(task);
        for (int s = 0; s < size.stepsPerTask; ++s)
            std::make_shared<TaskStep>(QStringLiteral("Step %1 of task %2").arg(s).arg(i), s)
                ->setTask(task.get());
        if (i < size.attachments) {
            QByteArray bytes(size.attachmentBytes, Qt::Uninitialized);
            // The buffer starts uninitialised and is filled in 32-bit words, so its size should be
            // a multiple of four: 1 MiB takes 262,144 words.
            random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            std::make_shared<TaskAttachment>(QStringLiteral("scan-%1.pdf").arg(i), AssetKind::file, bytes)
                ->setTask(task.get());
        }
    }

    auto notebook = std::make_shared<Notebook>(QStringLiteral("Notes"));
    context.insert(notebook);
    const QString paragraph
        = QStringLiteral("A line of Markdown text with *emphasis* and a [link](https://example.org). ");
    for (int i = 0; i < size.notes; ++i) {
        QString content = QStringLiteral("# Note %1\n\n- [ ] A task line\n\n").arg(i);
        // Whole paragraphs are added until the target is reached, so a note may run slightly over.
        // Note 0 starts at 29 characters and takes 68 paragraphs of 75, ending at 5129 for a
        // target of 5120.
        while (content.size() < size.noteBytes)
            content += paragraph;
        auto note = std::make_shared<Note>(content, QStringLiteral("Note %1").arg(i));
        note->setNotebook(notebook.get());
        context.insert(note);
    }
    if (size.longNoteLines > 0) {
        QString content = QStringLiteral("# A long note\n\n");
        for (int line = 0; line < size.longNoteLines; ++line) {
            content += line % 10 == 0 ? QStringLiteral("## Section %1\n").arg(line / 10)
                : line % 3 == 0       ? QStringLiteral("- [ ] Item %1 with *emphasis* and `code`\n").arg(line)
                                      : QStringLiteral("Line %1 of ordinary text with a [link](https://example.org).\n").arg(line);
        }
        auto note = std::make_shared<Note>(content, QStringLiteral("A long note"));
        note->setNotebook(notebook.get());
        context.insert(note);
    }
    // With autosave off, this one save writes out everything inserted above.
    if (auto error = context.save())
        return error->message;
    return {};
}

qint64 readLibraryBare(const QString &folder)
{
    qint64 checksum = 0;
    for (const char *file : { "default.store", "device-local.store" }) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QStringLiteral("%1/%2").arg(folder, QLatin1StringView(file)).toUtf8().constData(), &db,
            SQLITE_OPEN_READONLY, nullptr);
        // Each type is tried against both files, and a failed prepare is what tells that its table
        // is not in this one.
        for (const EntityType *type : Schema::shared().allModelTypes) {
            QStringList columns { QStringLiteral("\"pk\"") };
            for (const Attribute &attribute : type->attributes())
                columns << u'"' + attribute.name + u'"';
            for (const Relationship *relationship : type->toOne())
                columns << u'"' + relationship->toOneName + u'"';
            // Passing both strings to one arg() call fills the placeholders in a single pass, so a
            // percent sign in a column name is not taken for a placeholder.
            const QByteArray sql = QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY \"pk\"")
                                       .arg(columns.join(QStringLiteral(", ")), type->name())
                                       .toUtf8();
            sqlite3_stmt *statement = nullptr;
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
                continue; // the type lives in the other file
            const int count = sqlite3_column_count(statement);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int i = 0; i < count; ++i) {
                    switch (sqlite3_column_type(statement, i)) {
                    case SQLITE_INTEGER:
                        checksum += sqlite3_column_int64(statement, i);
                        break;
                    case SQLITE_TEXT:
                        checksum += *sqlite3_column_text(statement, i) + sqlite3_column_bytes(statement, i);
                        break;
                    case SQLITE_BLOB:
                        // The blob is requested as a reader would, but only its length enters the
                        // checksum.
                        sqlite3_column_blob(statement, i);
                        checksum += sqlite3_column_bytes(statement, i);
                        break;
                    default:
                        break;
                    }
                }
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
    }
    return checksum;
}

int runOnGeneratedLibrary(int argc, char **argv, QString &folder, const LibrarySize &size)
{
    // Removed with its contents on return, after which the caller's folder string names a path
    // that is gone.
    QTemporaryDir library;
    folder = library.path();
    QElapsedTimer timer;
    timer.start();
    if (const QString error = generateLibrary(folder, size); !error.isEmpty())
        qFatal("Cannot generate the library: %s", qUtf8Printable(error));
    // Goes to stderr to stay out of the benchmark report on stdout.
    std::fprintf(stderr, "library generated in %.1f s\n", double(timer.elapsed()) / 1000.0);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

long residentKB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The colon makes the whole field name match. A line such as "VmRSS:   1234 kB" is cut after
    // the prefix, trimmed and split at the space, giving 1234; an unreadable file or unknown field
    // gives 0.
    const QByteArray prefix = QByteArray(field) + ':';
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    }
    return 0;
}

} // namespace kelvo::bench
