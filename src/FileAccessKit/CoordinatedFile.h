#pragma once

#include "FileAccessKit/FileError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The one way the program reads, writes and moves the Markdown files of
// linked folders, which other programs (editors, sync clients) may change at
// the same moment.
//
// Linux has no file coordination between processes. What stands in for it:
// - a write replaces the whole file atomically (a temporary file in the same
//   folder, written and synced, then renamed over the old one), so no reader
//   in any process sees half a file, and a failed write leaves the old
//   content;
// - a move never replaces what is at its destination (renameat2 with
//   RENAME_NOREPLACE), so two programs moving onto one name cannot lose a file;
// - inside this process, operations on one path run one at a time (a lock per
//   path, held while a read runs, and while a write looks at the file and
//   puts its new text in place, not while it writes that text out), so a read
//   never overlaps the replacement of the same file from another thread, and
//   a long write on another thread keeps a reader waiting only for that
//   moment.
//
// Every call is synchronous and runs on the caller's thread; there is no state
// between calls but a Replacement's. Paths are absolute local paths. Failures come back as values
// (FileError), with the system's own text in the message; nothing is logged
// here.
//
// Text on disk is UTF-8. A read never fails because of the encoding: bytes
// that are not UTF-8 read as U+FFFD and the result says it was repaired. A
// write refuses to replace such a file unless the caller says the user agreed
// (Options::replaceUndecodableBytes), so that those bytes are never lost
// silently.
namespace kelvo::CoordinatedFile {

// Which file a path leads to and when it last changed: a write to the
// file, or another file put in its place, gives it another stamp.
struct Stamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const Stamp &) const = default;
};

// What a file holds, told apart from other bytes without keeping them: how
// many they are, a digest of them (made in this process, for this process)
// and whether they are UTF-8; and, when known, the file's stamp from the
// moment it was read or written with them (while the file keeps that stamp,
// holds() takes it to hold them without reading it).
struct Content
{
    qint64 size = 0;
    QByteArray digest;
    bool validUtf8 = true;
    std::optional<Stamp> stamp;

    static Content of(QByteArrayView bytes, std::optional<Stamp> stamp = std::nullopt);
    // The same bytes, whatever the stamps.
    bool sameBytes(const Content &other) const { return size == other.size && digest == other.digest; }
};

struct Options
{
    // The linked folder the operation must stay in. When set, a path that
    // leads outside it (through "..", or through a symbolic link that
    // reading or writing would follow) is refused with Kind::outsideFolder,
    // and the operation acts on the resolved path it checked. Empty: no check,
    // the path is used as given.
    QString within;
    // write(): replace the file even when it holds bytes that are not UTF-8.
    // Set it only after the user agreed to lose them.
    bool replaceUndecodableBytes = false;
    // write(): replace the file only while it holds exactly these bytes (what
    // the caller last read from it or wrote to it; compared by their digest,
    // never by the stamp), or already the bytes being written, so that a
    // change another program made meanwhile is never written over. A missing
    // file is written. Unset: no check.
    std::optional<Content> expectedContent;
    // write(): refuse with Kind::notFound when there is no file at the path:
    // a file the caller read and another program moved, renamed or deleted
    // since must not come back at its old place unasked.
    bool mustExist = false;
    // read(), readData(): the largest file, in bytes, the caller can take; a larger one
    // is refused with Kind::tooLarge before it is read. 0: no limit.
    qint64 maxBytes = 0;
};

struct FileText
{
    QString text;
    // Some bytes were not UTF-8 and read as U+FFFD; writing the text back
    // would change them (and is refused without the user's agreement).
    bool repaired = false;
    // The text is the file's whole text (readBeginning() may read less).
    bool complete = true;
};

// The file's whole text: strict UTF-8 when the bytes allow it, otherwise
// every ill-formed sequence becomes U+FFFD. A byte-order mark stays in the
// text as U+FEFF, so writing the text back keeps it.
[[nodiscard]] FileResult<FileText> read(const QString &path, const Options &options = {});

// The text of the file's first `bytes` bytes (a character they cut in two
// left out), read as read() does, for a reader that needs no more: a long
// file is not read whole. `complete` says whether that was all of it.
[[nodiscard]] FileResult<FileText> readBeginning(
    const QString &path, qint64 bytes, const Options &options = {});

// The text of the file `name` in the folder open as the descriptor `folder`
// (an O_PATH descriptor will do), read as read() does. A symbolic link at
// the name is refused (ELOOP), so a walk that opened each folder from the
// linked folder's root without following links stays inside it without
// resolving every path. `path` names the file in errors. Takes no path lock:
// writes replace files whole, so a read sees the old or the new text.
[[nodiscard]] FileResult<FileText> readAt(int folder, const QByteArray &name, const QString &path);

// Replaces the whole file by the text's UTF-8 bytes, or creates it (its
// folder must exist). Atomic: on failure the old content stays. Refused with
// Kind::changedOnDisk when options.expectedContent is set and the file holds
// other bytes, and with Kind::undecodableBytes when the file on disk holds
// bytes that are not UTF-8, unless options.replaceUndecodableBytes. The new
// text is written out and synced beside the file first; both checks then run
// under the path's lock, just before the file is replaced; another process
// can still write in the moment between (Linux offers no lock that other
// programs honour). A symbolic link is written through (its target is
// replaced and the link stays). Safe on any thread.
[[nodiscard]] FileStatus write(const QString &text, const QString &path, const Options &options = {});
// The same, with the text encoded as UTF-8 already.
// `stored`, when given, takes what the file then holds.
[[nodiscard]] FileStatus writeText(
    QByteArrayView utf8, const QString &path, const Options &options = {}, Content *stored = nullptr);

// A file's new text written out beside it a part at a time, then put in its
// place as write() puts it: a write in steps, for a writer that makes the
// bytes as it goes and never holds them whole. Used by one thread at a
// time (it may pass from one to another). What it wrote beside the file
// goes with it, unless it took the file's place.
class Replacement
{
public:
    // Refused as write() refuses before it writes anything.
    [[nodiscard]] static FileResult<std::unique_ptr<Replacement>> begin(
        const QString &path, const Options &options = {});
    ~Replacement();
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;

    // The bytes from `at` on replaced by `bytes`, which end where a
    // character ends. `at` is the end of what was put so far, or where an
    // earlier part began (what was put from there on goes).
    [[nodiscard]] FileStatus put(qint64 at, QByteArrayView bytes);
    // Syncs what was put and puts it in the file's place, under the checks
    // write() makes then; `stored`, when given, takes what the file then
    // holds. Once only.
    [[nodiscard]] FileStatus commit(Content *stored = nullptr);

private:
    struct Private;
    explicit Replacement(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

// Whether the file holds this content, found without reading the file into
// memory whole, and without reading it at all while it has the content's
// stamp.
[[nodiscard]] FileResult<bool> holds(
    const QString &path, const Content &content, const Options &options = {});

// The file's bytes as they are (images and other data beside the notes).
// `stamp`, when given, takes the stamp of the file they were read from.
[[nodiscard]] FileResult<QByteArray> readData(
    const QString &path, const Options &options = {}, Stamp *stamp = nullptr);

// The file's bytes as readData() takes them, handed to `piece` a part at a
// time: parts of about `pieceBytes` that end after a line feed (the last
// one at the end of the file), so that no line, and so no character, spans
// two parts and a long file is never held whole. A line longer than a part
// comes whole in one. An error may come after some parts were handed on.
[[nodiscard]] FileStatus readInLines(const QString &path, qsizetype pieceBytes,
    const std::function<void(QByteArrayView)> &piece, const Options &options = {});

// Replaces the whole file by `data`, or creates it, atomically like write()
// but without looking at what the file held.
[[nodiscard]] FileStatus writeData(const QByteArray &data, const QString &path, const Options &options = {});

// Moves or renames a file or folder. Fails with Kind::alreadyExists when
// anything is at the destination, and then changes nothing. A symbolic link
// moves as the link. Both paths must stay inside options.within when set.
[[nodiscard]] FileStatus move(const QString &source, const QString &destination, const Options &options = {});

// Moves a file or folder (a symbolic link as the link) to the user's trash
// (the freedesktop.org trash: the item under Trash/files and its .trashinfo
// under Trash/info). A missing item fails with Kind::notFound.
[[nodiscard]] FileStatus trash(const QString &path, const Options &options = {});

// Creates the folder and any missing folders above it. A folder that exists
// already is no error; a file in the way is (Kind::alreadyExists or
// Kind::notADirectory).
[[nodiscard]] FileStatus createDirectory(const QString &path, const Options &options = {});

// Decodes bytes the way read() does.
FileText decode(const QByteArray &bytes);

} // namespace kelvo::CoordinatedFile
