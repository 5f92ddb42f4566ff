#pragma once

#include "FileAccessKit/FolderWatcher.h"
#include "NotesEngine/LinkedFolder.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <chrono>
#include <ctime>
#include <optional>
#include <sys/types.h>

namespace kelvo {

class ModelContext;
class TaskNoteLink;

// Keeps tasks in step with the task lines written in the Markdown files of
// linked folders ("- [ ] Title <!-- kelvo:task:ID -->"). Each such line is
// bound to a task through a TaskNoteLink record (task id, marker id in upper
// case, file path, resolved or broken); this class is the only one that
// creates those records.
//
// A pass reads the task lines of every Markdown file of the folders
// and then, in this order:
// - removes the links whose file lies outside every linked folder and moves
//   their tasks to the Trash, but only when it may (see linksOutside());
// - follows a marker that moved to another file, and marks a link broken
//   when its marker is in no file, resolved when it is found again;
// - copies each line's title and done state into its task;
// - creates a task (no list, ordered after every task) and a link for every
//   marker no link claims yet, unless the marker belongs to a task line of a
//   note (a task holds it as its note marker).
// Where one marker id stands in several lines, the line read last wins
// (later folder, later file in display order, later line).
//
// Files are read through CoordinatedFile, confined to their linked folder:
// the walk opens each folder from the root down without following symbolic
// links, and a linked Markdown file is read through a check of where it
// leads. The markers of each file are kept between passes and used again while the
// file's identity, size and change times stay as they were, so a pass after
// one file changed reads that one file; when the caller says what changed
// (see runPass()), files it does not name are not looked at. A file changed within the last few
// seconds before it was read is read again at the next pass, whatever its
// times say, since coarse file-system clocks could hide a second change.
//
// Failures are silent: an unreadable file counts as holding no markers, a
// failed save keeps the changes pending in the context (its autosave retries).
//
// Main thread only, like the context, which must outlive the engine.
class TaskMirrorEngine
{
public:
    explicit TaskMirrorEngine(ModelContext &context);
    ~TaskMirrorEngine();
    TaskMirrorEngine(const TaskMirrorEngine &) = delete;
    TaskMirrorEngine &operator=(const TaskMirrorEngine &) = delete;

    // One pass over `folders`; `now` stamps what it changes. The links that
    // linksOutside() names are removed and their tasks trashed. Saves when
    // something changed and returns whether it did.
    //
    // `changes`, when given, is everything that may have changed on disk
    // since the previous pass (what the folder watchers reported, and what
    // the program wrote itself): files it does not cover are taken from what
    // the last pass read, without looking at the disk. Without it every
    // file's stamp is compared.
    bool runPass(const QList<LinkedFolder> &folders, bool foldersAreComplete, const QDateTime &now,
        const FolderWatcher::Changes *changes = nullptr);

    // The links that a pass over `folders` removes, moving their tasks to
    // the Trash: those into files that no folder claims
    // (LinkedFolder::claims), in the order given. None unless
    // `foldersAreComplete` (the caller loaded every linked folder, so the
    // list is not empty or short because of a failure) and the place of
    // every folder is known: a folder whose link cannot be read may hold any
    // of them. A missing folder keeps the links below the place it was
    // linked at. What unlinking a folder trashes is this over the folders
    // that stay, so that the question before it counts what goes.
    static QList<TaskNoteLink *> linksOutside(
        const QList<TaskNoteLink *> &links, const QList<LinkedFolder> &folders, bool foldersAreComplete);
    // Deletes the links and moves their tasks to the Trash, stamped `now`.
    // Saves nothing.
    static void removeLinks(ModelContext &context, const QList<TaskNoteLink *> &links, const QDateTime &now);

    // The link of the task, or null.
    TaskNoteLink *linkForTask(const QUuid &taskID) const;

    // Appends the link's task line ("- [x] " when the task is completed,
    // else "- [ ] ", its title made safe for one line, the marker comment and
    // "\n") to the link's file, after a "\n" when the text does not end with
    // one; then marks the link resolved and saves. False, with nothing
    // changed, when the task is gone, the file lies in no linked folder, or it
    // cannot be read or written.
    bool appendTaskLine(TaskNoteLink &link, const QList<LinkedFolder> &folders);

    // Points the link at the Markdown file the user picked: when a task line
    // there carries the link's marker the link is resolved and saved,
    // otherwise the line is appended (appendTaskLine). True when the link
    // ended up resolved and saved. A file that is no Markdown file or lies in
    // no linked folder is refused (false, the link unchanged): the next pass
    // would otherwise drop the link and trash its task. When the line cannot
    // be appended the link keeps the new path, unsaved, and its state.
    bool relink(TaskNoteLink &link, const QString &filePath, const QList<LinkedFolder> &folders);

    // Forgets the markers kept between passes; the next pass reads every file.
    void clearCache();

    // Reading ahead: a pass reads a long file on the thread it runs on (the
    // window's); its caller may read the files first on another thread and
    // hand their markers in. filesToRead() names the files the next pass
    // with these folders and changes would read anew (it looks at their
    // stamps, it reads none); readAhead() reads one of them as a pass would,
    // on any thread; takeReadAhead() hands what was read to the next pass,
    // which takes a file's markers while the file's stamp is still the one
    // they were read under, and reads the file itself otherwise.
    struct ReadAhead;
    struct FileToRead
    {
        QString path;
        QString root; // of the linked folder that holds it
    };
    QList<FileToRead> filesToRead(
        const QList<LinkedFolder> &folders, const FolderWatcher::Changes *changes) const;
    static std::optional<ReadAhead> readAhead(const FileToRead &file);
    void takeReadAhead(QHash<QString, ReadAhead> files);

    // How long before a pass a file's change times must lie for its markers
    // to be kept: 3 s, above the coarsest time stamps of common file systems
    // (FAT keeps two seconds). Tests shorten it.
    void setSettleTime(std::chrono::seconds time) { m_settleTime = time; }

private:
    struct Pass;
    class Folder;
    struct FileStamp
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified {};
        timespec changed {};
        bool sameAs(const FileStamp &other) const;
    };
    struct LineMarker
    {
        QString id; // upper-cased
        QString title;
        bool isDone = false;
    };
    // The stamp of the file the walk finds at `path` in `folder` (of what a
    // symbolic link leads to, and then *isLink), none when it is not there.
    static std::optional<FileStamp> stampOf(const Folder &folder, const QString &path, bool *isLink);
    void walkFilesToRead(const Folder &folder, const QList<FolderItem> &items, bool folderChanged,
        const QString &root, const Pass &pass, QList<FileToRead> &files) const;

    struct CachedFile
    {
        FileStamp stamp;
        // Both times lay far enough before the read to tell any later change.
        bool isSettled = false;
        // Read through a symbolic link: a change to the file it leads to is
        // reported at that file's path, so its stamp is compared every pass.
        bool isLink = false;
        quint64 pass = 0; // the last pass that found the file in a tree
        QList<LineMarker> markers; // in line order
    };

public:
    struct ReadAhead
    {
        FileStamp stamp; // taken before the file was read
        timespec readAt; // the clock just before that
        QList<LineMarker> markers;
    };

private:
    // Collects the task lines of the files below `folder`, which the walk
    // opens from the root down, following no symbolic link.
    void collect(const Folder &folder, const QList<FolderItem> &items, bool folderChanged,
        const QString &root, Pass &pass);
    // The markers of one file: kept ones while the file is not reported
    // changed, else while its stamp holds; read anew otherwise.
    const CachedFile *markersOf(
        const Folder &folder, const FolderItem &file, bool mayHaveChanged, const QString &root, Pass &pass);
    bool appendLine(TaskNoteLink &link, const QString &root);

    ModelContext &m_context;
    QHash<QString, CachedFile> m_files;
    QHash<QString, ReadAhead> m_readAhead; // for the next pass
    quint64 m_pass = 0;
    std::chrono::seconds m_settleTime { 3 };
};

} // namespace kelvo
