#include "PersistenceKit/StoreFileCheck.h"

#include "PersistenceKit/DiskSpace.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/Schema.h"
#include "PersistenceKit/SqliteDatabase.h"
#include "PersistenceKit/StoreMetadata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::StoreFileCheck {

namespace {

// Compares "1.0.0"-style versions; none when `text` is not one.
std::optional<int> compareVersion(const QString &text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    const int ours[3] = { Schema::versionMajor, Schema::versionMinor, Schema::versionPatch };
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int value = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
        if (value != ours[i])
            return value < ours[i] ? -1 : 1;
    }
    return 0;
}

// SQLite's own words stay in the message: they tell what is wrong with the file.
StoreError damageError(const SqliteDatabase &db)
{
    return StoreError { StoreError::Kind::damaged,
        QStringLiteral("The Kelvo data store %1 is damaged and was left as it is (%2)")
            .arg(db.path(), db.lastError(QStringLiteral("SQLite")).message) };
}

// Checks that an existing database is one of our stores, the part that
// `configuration` names, and not newer than this program. Reads only.
std::optional<StoreError> validate(SqliteDatabase &db, const StoreConfiguration &configuration, bool &isFresh)
{
    const std::optional<qint64> id = db.queryInteger(QStringLiteral("PRAGMA application_id"));
    if (!id) {
        StoreError error = db.lastError(db.path());
        if (error.kind == StoreError::Kind::damaged)
            return damageError(db);
        if (error.kind == StoreError::Kind::notADatabase) {
            error.message = QStringLiteral("The file %1 is not a Kelvo data store (not a SQLite database)")
                                .arg(db.path());
            return error;
        }
        // A lock, the locking protocol of the log's index, a read that the
        // system refused: nothing of that says what the file holds.
        error.message = QStringLiteral("The Kelvo data store %1 could not be read to check it (%2)")
                            .arg(db.path(), db.lastError(QStringLiteral("SQLite")).message);
        return error;
    }
    if (*id == 0) {
        const std::optional<qint64> objects
            = db.queryInteger(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (!objects)
            return failureOf(db);
        if (*objects == 0) {
            isFresh = true;
            return std::nullopt;
        }
    }
    if (*id != StoreMetadata::applicationId) {
        return StoreError { StoreError::Kind::notAKelvoStore,
            QStringLiteral("The file %1 is a SQLite database but not a Kelvo data store").arg(db.path()) };
    }
    std::unique_ptr<SqliteStatement> query
        = db.prepare(QStringLiteral("SELECT \"value\" FROM %1 WHERE \"key\" = 'schemaVersion'")
                         .arg(quotedName(StoreMetadata::table)));
    if (!query || !query->step()) {
        if (db.lastError(db.path()).kind == StoreError::Kind::damaged)
            return damageError(db);
        return StoreError { StoreError::Kind::notAKelvoStore,
            QStringLiteral("The Kelvo data store %1 has no schema version").arg(db.path()) };
    }
    const QString version = query->text(0);
    const std::optional<int> order = compareVersion(version);
    if (!order || *order > 0) {
        return StoreError { StoreError::Kind::newerSchema,
            QStringLiteral("The Kelvo data store %1 was written by a newer version of Kelvo (store "
                           "version %2; this version reads %3)")
                .arg(db.path(), version, Schema::versionString()) };
    }
    // The two parts are told apart by their content only: a file of the one
    // part in the place of the other would be given the other's tables.
    std::unique_ptr<SqliteStatement> part
        = db.prepare(QStringLiteral("SELECT \"value\" FROM %1 WHERE \"key\" = 'configuration'")
                         .arg(quotedName(StoreMetadata::table)));
    if (part && part->step() && part->text(0) != configuration.name) {
        return StoreError { StoreError::Kind::notAKelvoStore,
            QStringLiteral("The file %1 holds another part of a Kelvo data store (\"%2\")")
                .arg(db.path(), part->text(0)) };
    }
    if (part && part->failed())
        return failureOf(db);
    return std::nullopt;
}

// What the store file refuses a write-ahead log with whose commits do not
// continue it: the log of another store, or of a copy of this one that went
// its own way. Such a log holds that store's last saves. `path` is the store
// file.
StoreError logOfAnotherStore(const QString &path)
{
    return StoreError { StoreError::Kind::damaged,
        QStringLiteral("The Kelvo data store %1 was left as it is: the write-ahead log beside it (%2) "
                       "belongs to another store, or to a copy of this one that went its own way. To "
                       "open the store as its file holds it, move that log into another folder, and keep "
                       "it: it holds that store's last changes.")
            .arg(path, path + QStringLiteral("-wal")) };
}

// What the store file refuses a write-ahead log with that continues it but
// makes it damaged, while the file alone is sound: whose saves the log holds
// cannot be told, and they may be the store's own last ones.
StoreError logThatDamagesASoundFile(const QString &path)
{
    return StoreError { StoreError::Kind::damaged,
        QStringLiteral("The Kelvo data store %1 was left as it is: with the write-ahead log beside it (%2), "
                       "it reads as damaged, while the file alone is sound. The log holds changes that are "
                       "not in the file, perhaps this store's own last ones: keep it. To open the store as "
                       "its file holds it, without those changes, move the log into another folder.")
            .arg(path, path + QStringLiteral("-wal")) };
}

// Checks what `db` reads: the store file `file` alone, or with `readsLog` the
// file and the write-ahead log beside it. Messages name db.path().
std::optional<StoreError> checkDatabase(SqliteDatabase &db, const StoreConfiguration &configuration,
    const QString &file, bool readsLog, bool &isFresh)
{
    if (auto error = validate(db, configuration, isFresh))
        return error;
    if (!readsLog)
        return std::nullopt;
    // A log left by a process that ended without closing the store is copied
    // into the file at the next close; it must fit the file first. One of
    // another database, or a file cut short beneath it, leaves pages that do
    // not fit together.
    std::unique_ptr<SqliteStatement> check = db.prepare(QStringLiteral("PRAGMA quick_check"));
    if (!check || !check->step())
        return failureOf(db);
    const QString result = check->text(0);
    if (result != u"ok") {
        return StoreError { StoreError::Kind::damaged,
            QStringLiteral("The Kelvo data store %1 is damaged and was left as it is (%2)")
                .arg(db.path(), result) };
    }
    // The log of another store fits together as well as the store's own.
    // Every save writes the page that holds the store's identity, so a log
    // always holds that page: the identity read through the log is the one of
    // the store that wrote the log. A file from before identities has none,
    // and its log is taken as its own.
    StoreResult<std::unique_ptr<SqliteDatabase>> alone
        = SqliteDatabase::openForChecking(file, true, db.path());
    if (!alone)
        return alone.error();
    const std::optional<QString> own = StoreMetadata::identity(*alone.value());
    if (own && StoreMetadata::identity(db) != own)
        return logOfAnotherStore(db.path());
    return std::nullopt;
}

// The file that marks a folder as a check's own (checkWithLog()): only a
// folder that holds it is ever removed as a check's leftover.
const char checkMarker[] = ".kelvo-check";

// Puts the file `from` at `to` in a check's folder, for the check of the
// store file `store`: a link where the file system and the system's rules
// allow one, which takes no room, and a copy otherwise. A copy that the disk
// has no room for is refused as a full disk, with the room it needs.
std::optional<StoreError> placeForCheck(const QString &from, const QString &to, const QString &store)
{
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return std::nullopt;
    const QString what
        = from == store ? QStringLiteral("its file") : QStringLiteral("its write-ahead log %1").arg(from);
    const qint64 needed = QFileInfo(from).size();
    const std::optional<qint64> free = DiskSpace::freeBytes(QFileInfo(to).absolutePath());
    QFile source(from);
    if ((!free || *free >= needed) && source.copy(to))
        return std::nullopt;
    const std::optional<qint64> left = DiskSpace::freeBytes(QFileInfo(to).absolutePath());
    if (left && *left < needed) {
        return StoreError { StoreError::Kind::diskFull,
            QStringLiteral(
                "The disk that holds the Kelvo data store %1 is too full to check it: %2 (%3) must "
                "be copied beside it to be read, which needs %3 of free space, and %4 are free")
                .arg(store, what, DiskSpace::sizeText(needed), DiskSpace::sizeText(*left)) };
    }
    return StoreError { StoreError::Kind::io,
        QStringLiteral("The Kelvo data store %1 could not be read to check it (%2 could not be copied into "
                       "%3 to be read: %4)")
            .arg(store, what, QFileInfo(to).absolutePath(), source.errorString()) };
}

// Checks the store file at `path` with the log beside it. SQLite reads a log
// through its index (-shm), which the writer keeps; a writer that was killed
// leaves an index that can be older than the log (a commit ends with the
// index), and read-only, SQLite trusts it: it then reads the file alone and
// never sees the log's commits, or, when the index names salts that the log
// no longer has, gives up with SQLITE_PROTOCOL, however often it is asked.
// No writer is left (the store's lock is ours), and the next one rebuilds
// the index from the log. So the check does the same: it reads links to (or
// copies of) the file and the log in a private folder beside them, marked as
// the check's own, where SQLite makes an index of its own. Read-only, SQLite
// writes to neither. The folder goes when the check ends; the store's own
// files stay as they are.
std::optional<StoreError> checkWithLog(
    const StoreConfiguration &configuration, const QString &path, bool &isFresh)
{
    const QFileInfo file(path);
    QTemporaryDir folder(file.absolutePath() + QStringLiteral("/.check-XXXXXX"));
    const QString copy = folder.filePath(file.fileName());
    if (!folder.isValid()
        || !QFile(folder.filePath(QLatin1StringView(checkMarker))).open(QIODevice::WriteOnly)) {
        if (const int error = DiskSpace::writeError(file.absolutePath()); DiskSpace::isFull(error))
            return DiskSpace::fullDiskError(file.absolutePath(), error);
        return StoreError { StoreError::Kind::io,
            QStringLiteral("The Kelvo data store %1 could not be read to check it (no folder for the check "
                           "could be made in %2)")
                .arg(path, file.absolutePath()) };
    }
    if (auto error = placeForCheck(path, copy, path))
        return error;
    if (auto error = placeForCheck(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal"), path))
        return error;
    StoreResult<std::unique_ptr<SqliteDatabase>> opened = SqliteDatabase::openForChecking(copy, false, path);
    if (!opened)
        return opened.error();
    return checkDatabase(*opened.value(), configuration, copy, true, isFresh);
}

// Removes the check folder `name` in the folder `parent` when a check made
// it: a folder, not a symbolic link, that holds the check's marker. Only
// the plain files a check makes there go (`made`), never a folder within or
// anything else; a folder that still holds something afterwards stays.
void removeCheckFolder(int parent, const QByteArray &name, const QList<QByteArray> &made)
{
    const int folder = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    struct stat status = {};
    const bool marked
        = ::fstatat(folder, checkMarker, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
    if (marked) {
        for (const QByteArray &file : made) {
            if (::fstatat(folder, file.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG(status.st_mode))
                ::unlinkat(folder, file.constData(), 0);
        }
        // The marker goes last: a removal cut short leaves a folder that is
        // still known as the check's.
        ::unlinkat(folder, checkMarker, 0);
    }
    ::close(folder);
    if (marked)
        ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
}

// The page size that the file's first page states; `header` holds the
// file's first 100 bytes.
qint64 pageSizeOf(const QByteArray &header)
{
    const auto *b = reinterpret_cast<const unsigned char *>(header.constData() + 16);
    const qint64 field = qint64(b[0]) << 8 | qint64(b[1]);
    return field == 1 ? 65536 : field;
}

// The size of the database that the file's first page states, when SQLite
// keeps it there (the page's change counter and the counter the size is valid
// for agree); `header` holds the file's first 100 bytes.
std::optional<qint64> statedSize(const QByteArray &header)
{
    if (header.size() < 100)
        return std::nullopt;
    const auto number = [&header](qsizetype offset) {
        const auto *b = reinterpret_cast<const unsigned char *>(header.constData() + offset);
        return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
    };
    const quint32 pages = number(28);
    if (pages == 0 || number(24) != number(92))
        return std::nullopt;
    return pageSizeOf(header) * qint64(pages);
}

// Checks that every page of the database lies in the store file at `path`
// (`size` bytes long, starting with `header`) or in the committed part of
// the log beside it (`log`). A file is shorter than its database while its
// log holds the pages it gained, and after a checkpoint that was stopped
// before it had copied them all (a checkpoint writes the first page, which
// states the database's size, first): SQLite reads those pages from the log
// and copies them into the file at the next checkpoint. A page in neither
// file is lost, and SQLite would read it as empty: such a file was cut
// short.
std::optional<StoreError> checkLength(
    const QString &path, qint64 size, const QByteArray &header, const LogContents &log)
{
    const auto cutShort = [&path, size](qint64 databaseSize, const QString &why) {
        return StoreError { StoreError::Kind::damaged,
            QStringLiteral("The Kelvo data store %1 is damaged and was left as it is (the file is cut "
                           "short: it holds %2 bytes, %3)")
                .arg(path)
                .arg(size)
                .arg(why.arg(databaseSize)) };
    };
    if (log.frames == 0) {
        const std::optional<qint64> stated = statedSize(header);
        if (stated && size < *stated)
            return cutShort(*stated, QStringLiteral("its first page says %1"));
        return std::nullopt;
    }
    const qint64 pageSize = pageSizeOf(header);
    const qint64 pagesInFile = pageSize > 0 ? size / pageSize : 0;
    for (qint64 page = pagesInFile + 1; page <= log.databasePages; ++page) {
        if (log.pageSize != pageSize || !log.pages.contains(quint32(page))) {
            return cutShort(log.databasePages * pageSize,
                QStringLiteral("the store takes %1 and its write-ahead log does not hold the rest"));
        }
    }
    return std::nullopt;
}

// The save mark (StoreMetadata::markCommit()) that the store file at `path`
// holds alone, without a log; none when it holds none or cannot be read.
std::optional<QString> fileSaveMark(const QString &path)
{
    StoreResult<std::unique_ptr<SqliteDatabase>> alone = SqliteDatabase::openForChecking(path, true);
    if (!alone)
        return std::nullopt;
    return StoreMetadata::value(*alone.value(), QStringLiteral("saveMark"));
}

// Whether the store file at `path` is sound as its file alone holds it.
bool soundAlone(const StoreConfiguration &configuration, const QString &path)
{
    StoreResult<std::unique_ptr<SqliteDatabase>> alone = SqliteDatabase::openForChecking(path, true);
    if (!alone)
        return false;
    bool isFresh = false;
    if (validate(*alone.value(), configuration, isFresh))
        return false;
    std::unique_ptr<SqliteStatement> check = alone.value()->prepare(QStringLiteral("PRAGMA quick_check"));
    return check && check->step() && check->text(0) == u"ok";
}

} // namespace

StoreError failureOf(const SqliteDatabase &db)
{
    const StoreError error = db.lastError(db.path());
    return error.kind == StoreError::Kind::damaged ? damageError(db) : error;
}

QString resolved(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isSymLink())
        return path;
    const QString target = file.canonicalFilePath();
    // A link to a file that is not there (yet): SQLite makes the file it
    // names.
    return target.isEmpty() ? file.symLinkTarget() : target;
}

std::optional<StoreError> check(const StoreConfiguration &configuration, const QString &path, bool &isFresh)
{
    const QString log = path + QStringLiteral("-wal");
    const QFileInfo file(path);
    if (file.isDir()) {
        return StoreError {
            StoreError::Kind::io,
            QStringLiteral("A folder stands where the file of the Kelvo data store should be: %1").arg(path)
        };
    }
    if (!file.exists() || file.size() == 0) {
        // A log holds the changes since the last copy into the file: with the
        // file gone, starting afresh would throw them away.
        if (QFileInfo::exists(log)) {
            return StoreError { StoreError::Kind::damaged,
                QStringLiteral(
                    "The Kelvo data store %1 is damaged and was left as it is (the file is empty or "
                    "missing, but its write-ahead log %2 is there)")
                    .arg(path, log) };
        }
        isFresh = true;
        return std::nullopt;
    }
    // Checked by hand first: with a log beside it, SQLite reads the pages the
    // log holds from the log and never looks at them in the file.
    QFile headerFile(path);
    if (!headerFile.open(QIODevice::ReadOnly)) {
        return StoreError {
            StoreError::Kind::io,
            QStringLiteral("The Kelvo data store %1 cannot be read (%2)").arg(path, headerFile.errorString())
        };
    }
    const QByteArray header = headerFile.read(100);
    headerFile.close();
    if (!header.startsWith(QByteArrayView("SQLite format 3\0", 16)) || header.size() < 100) {
        return StoreError { StoreError::Kind::notADatabase,
            QStringLiteral("The file %1 is not a Kelvo data store (not a SQLite database)").arg(path) };
    }

    const std::optional<QString> mark = QFileInfo::exists(log) ? fileSaveMark(path) : std::nullopt;
    const LogContents contents = readLog(log, mark ? mark->toUtf8() : QByteArray());
    // A log that cannot be read may hold saves that the file lacks: nothing
    // can be told of it, and nothing is done to it.
    if (contents.unreadable) {
        return StoreError { StoreError::Kind::io,
            QStringLiteral(
                "The Kelvo data store %1 was left as it is: its write-ahead log %2 cannot be read (%3)")
                .arg(path, log, *contents.unreadable) };
    }
    if (contents.frames == 0) {
        // A log without a complete commit adds nothing to the file (its
        // writer was stopped before the first commit of a new log): the file
        // alone is the store, and SQLite finds it so.
        StoreResult<std::unique_ptr<SqliteDatabase>> opened = SqliteDatabase::openForChecking(path, true);
        if (!opened)
            return opened.error();
        if (auto error = checkDatabase(*opened.value(), configuration, path, false, isFresh))
            return error;
        return checkLength(path, file.size(), header, contents);
    }
    if (auto error = checkLength(path, file.size(), header, contents))
        return error;
    // Each commit of a log holds the mark of the state it was written on and
    // its own (StoreMetadata::markCommit()); the file holds the mark of the
    // state the log began on, or, after a checkpoint, of one of the log's
    // commits. A log that holds no mark of the file's was written on another
    // state of the store (a copy that went its own way), however well its
    // pages fit. A file without a mark was written by a version that kept
    // none.
    if (mark && !contents.holdsBytes)
        return logOfAnotherStore(path);
    std::optional<StoreError> error = checkWithLog(configuration, path, isFresh);
    // A log whose frames all carry its checksums was written whole; when
    // what it makes of a file that is sound alone is damaged or no store of
    // this part, its saves do not fit the file, whoever wrote them.
    using Kind = StoreError::Kind;
    if (error
        && (error->kind == Kind::damaged || error->kind == Kind::notAKelvoStore
            || error->kind == Kind::notADatabase)
        && error->message != logOfAnotherStore(path).message && soundAlone(configuration, path)) {
        qCWarning(storeLog) << "The log of" << path << "does not fit the file:" << error->message;
        return logThatDamagesASoundFile(path);
    }
    return error;
}

void removeLeftovers(const QString &folder, const QStringList &storeFiles)
{
    static const QRegularExpression checkName(QStringLiteral("^\\.check-[A-Za-z0-9]{6}$"));
    QList<QByteArray> made;
    for (const QString &file : storeFiles) {
        for (const char *suffix : { "", "-wal", "-shm" })
            made << QFile::encodeName(file + QLatin1StringView(suffix));
    }
    const int parent = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    const QStringList names = QDir(folder).entryList(
        { QStringLiteral(".check-*") }, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (checkName.match(name).hasMatch())
            removeCheckFolder(parent, QFile::encodeName(name), made);
    }
    ::close(parent);
}

} // namespace kelvo::StoreFileCheck
