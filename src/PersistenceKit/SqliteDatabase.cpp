#include "PersistenceKit/SqliteDatabase.h"

#include "PersistenceKit/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <array>
#include <cerrno>
#include <optional>
#include <sqlite3.h>

namespace kelvo {

namespace {

// The value of each hex digit, -1 for every other byte: a look-up instead of
// branches, which a row of random digits would mispredict half the time.
constexpr std::array<int, 256> hexDigits = [] {
    std::array<int, 256> digits {};
    digits.fill(-1);
    for (std::size_t i = 0; i < 10; ++i)
        digits['0' + i] = int(i);
    for (std::size_t i = 0; i < 6; ++i) {
        digits['a' + i] = int(10 + i);
        digits['A' + i] = int(10 + i);
    }
    return digits;
}();

// The four hex digits at `text` as a number; any byte that is not a hex
// digit sets the sign bit of `invalid`.
inline unsigned hex4(const unsigned char *text, int &invalid)
{
    const int a = hexDigits[text[0]], b = hexDigits[text[1]], c = hexDigits[text[2]], d = hexDigits[text[3]];
    invalid |= a | b | c | d;
    return unsigned(a) << 12 | unsigned(b) << 8 | unsigned(c) << 4 | unsigned(d);
}

inline uchar hex2(const unsigned char *text, int &invalid)
{
    const int high = hexDigits[text[0]], low = hexDigits[text[1]];
    invalid |= high | low;
    return uchar(unsigned(high) << 4 | unsigned(low));
}

} // namespace

// A load reads one or more ids per row, so the form the store writes is read
// here directly, each group from its fixed place; QUuid's own parser, which
// takes every form, reads the rest.
QUuid uuidFromColumnText(QByteArrayView text)
{
    const auto *at = reinterpret_cast<const unsigned char *>(text.data());
    if (text.size() != 36 || at[8] != '-' || at[13] != '-' || at[18] != '-' || at[23] != '-')
        return QUuid::fromString(QUtf8StringView(text.data(), text.size()));
    int invalid = 0;
    const uint data1 = hex4(at, invalid) << 16 | hex4(at + 4, invalid);
    const auto data2 = ushort(hex4(at + 9, invalid));
    const auto data3 = ushort(hex4(at + 14, invalid));
    const QUuid uuid(data1, data2, data3, hex2(at + 19, invalid), hex2(at + 21, invalid),
        hex2(at + 24, invalid), hex2(at + 26, invalid), hex2(at + 28, invalid), hex2(at + 30, invalid),
        hex2(at + 32, invalid), hex2(at + 34, invalid));
    if (invalid < 0)
        return QUuid::fromString(QUtf8StringView(text.data(), text.size()));
    return uuid;
}

namespace {

StoreError::Kind kindOf(int code)
{
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return StoreError::Kind::notADatabase;
    case SQLITE_CORRUPT:
        return StoreError::Kind::damaged;
    case SQLITE_READONLY:
        return StoreError::Kind::readOnly;
    case SQLITE_FULL:
        return StoreError::Kind::diskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StoreError::Kind::busy;
    default:
        return StoreError::Kind::io;
    }
}

// The error `code` of the connection `db`, with `message`. SQLite reports a
// full disk as such only where it writes the database's pages (SQLITE_FULL);
// where it makes a log, its index or another file, a full disk is an I/O
// error like any other, and the system's error tells it apart.
StoreError errorOf(sqlite3 *db, int code, const QString &message)
{
    StoreError error { kindOf(code), message };
    const int system = sqlite3_system_errno(db);
    if (error.kind == StoreError::Kind::io && (system == ENOSPC || system == EDQUOT)) {
        error.kind = StoreError::Kind::diskFull;
        error.message += QStringLiteral(" (%1)").arg(qt_error_string(system));
    }
    return error;
}

} // namespace

QString quotedName(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

SqliteStatement::SqliteStatement(sqlite3 *db, sqlite3_stmt *statement)
    : m_db(db)
    , m_statement(statement)
{ }

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    m_failed = rc != SQLITE_DONE;
    return false;
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    m_failed = false;
}

std::optional<StoreError> SqliteStatement::run()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW)
        return std::nullopt;
    // The statement's own code: sqlite3_reset() would return it as well.
    return errorOf(m_db, rc, QString::fromUtf8(sqlite3_errmsg(m_db)));
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString SqliteStatement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}

QByteArrayView SqliteStatement::textBytes(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(data, sqlite3_column_bytes(m_statement, column));
}

QUuid SqliteStatement::uuid(int column) const
{
    return uuidFromColumnText(textBytes(column));
}

QByteArray SqliteStatement::blob(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    // A zero-length blob is an empty value, not an absent one.
    return size > 0 ? QByteArray(data, size) : QByteArray("");
}

void SqliteStatement::bindNull(int parameter)
{
    sqlite3_bind_null(m_statement, parameter + 1);
}

void SqliteStatement::bindInteger(int parameter, qint64 value)
{
    sqlite3_bind_int64(m_statement, parameter + 1, value);
}

void SqliteStatement::bindText(int parameter, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text64(m_statement, parameter + 1, utf8.constData(), sqlite3_uint64(utf8.size()),
        SQLITE_TRANSIENT, SQLITE_UTF8);
}

void SqliteStatement::bindBlob(int parameter, const QByteArray &value)
{
    // sqlite3_bind_blob with no bytes would bind NULL.
    if (value.isEmpty())
        sqlite3_bind_zeroblob(m_statement, parameter + 1, 0);
    else
        sqlite3_bind_blob64(
            m_statement, parameter + 1, value.constData(), sqlite3_uint64(value.size()), SQLITE_TRANSIENT);
}

namespace {

StoreResult<sqlite3 *> openConnection(const QString &path, const QByteArray &name, int flags)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message
            = QStringLiteral("Cannot open %1: %2").arg(path, QString::fromUtf8(sqlite3_errstr(rc)));
        const StoreError error = db ? errorOf(db, rc, message) : StoreError { kindOf(rc), message };
        sqlite3_close(db);
        return error;
    }
    sqlite3_extended_result_codes(db, 1);
    return db;
}

} // namespace

StoreResult<std::unique_ptr<SqliteDatabase>> SqliteDatabase::open(const QString &path, bool create)
{
    if (path != u":memory:") {
        // SQLite makes new files with the umask's permissions and gives its
        // log and index those of the file: a file made private beforehand
        // keeps all three private.
        if (create) {
            if (const std::optional<QString> reason = PrivateFiles::makeFile(path))
                return StoreError { StoreError::Kind::io,
                    QStringLiteral("Cannot open %1: %2").arg(path, *reason) };
        } else {
            PrivateFiles::tighten(path);
        }
        for (const char *suffix : { "-wal", "-shm", "-journal" })
            PrivateFiles::tighten(path + QLatin1StringView(suffix));
    }
    int flags = SQLITE_OPEN_READWRITE;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    StoreResult<sqlite3 *> db = openConnection(path, path.toUtf8(), flags);
    if (!db)
        return db.error();
    return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(db.value(), path));
}

StoreResult<std::unique_ptr<SqliteDatabase>> SqliteDatabase::openReadOnly(
    const QString &path, const QString &shownPath, const QString &options, bool readsLog)
{
    const QString index = path + QStringLiteral("-shm");
    const bool hasIndex = QFileInfo::exists(index);
    const QByteArray uri
        = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + '?' + options.toLatin1();
    StoreResult<sqlite3 *> db = openConnection(shownPath, uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    if (!db)
        return db.error();
    std::unique_ptr<SqliteDatabase> opened(new SqliteDatabase(db.value(), shownPath));
    opened->m_readsLog = readsLog;
    // A log without its index: SQLite makes the index to read the log.
    if (readsLog && !hasIndex)
        opened->m_removeAtClose = index;
    return opened;
}

StoreResult<std::unique_ptr<SqliteDatabase>> SqliteDatabase::openForChecking(
    const QString &path, bool fileAlone, const QString &shownPath)
{
    const bool hasLog = !fileAlone && QFileInfo::exists(path + QStringLiteral("-wal"));
    const bool hasIndex = QFileInfo::exists(path + QStringLiteral("-shm"));
    // Without a log the file alone is the database: "immutable" reads it
    // without locks and without looking for a log. With one, a read-only
    // connection never copies the log into the file; "readonly_shm" opens the
    // index read-only, and SQLite then keeps its own index of the log in
    // memory instead of rebuilding the one on disk.
    QString options;
    if (!hasLog)
        options = QStringLiteral("immutable=1");
    else if (hasIndex)
        options = QStringLiteral("mode=ro&readonly_shm=1");
    else
        options = QStringLiteral("mode=ro");
    return openReadOnly(path, shownPath.isEmpty() ? path : shownPath, options, hasLog);
}

StoreResult<std::unique_ptr<SqliteDatabase>> SqliteDatabase::openForReading(
    const QString &path, bool readsLog)
{
    return openReadOnly(
        path, path, readsLog ? QStringLiteral("mode=ro") : QStringLiteral("immutable=1"), readsLog);
}

StoreResult<std::unique_ptr<SqliteDatabase>> SqliteDatabase::copyInMemory() const
{
    StoreResult<sqlite3 *> memory
        = openConnection(m_path, QByteArrayLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!memory)
        return memory.error();
    std::unique_ptr<SqliteDatabase> copy(new SqliteDatabase(memory.value(), m_path));
    copy->m_readsLog = false;
    sqlite3_backup *backup = sqlite3_backup_init(copy->m_db, "main", m_db, "main");
    if (!backup)
        return copy->lastError(m_path);
    sqlite3_backup_step(backup, -1);
    if (sqlite3_backup_finish(backup) != SQLITE_OK)
        return copy->lastError(m_path);
    return copy;
}

SqliteDatabase::SqliteDatabase(sqlite3 *db, QString path)
    : m_db(db)
    , m_path(std::move(path))
{ }

SqliteDatabase::~SqliteDatabase()
{
    m_cache.clear();
    sqlite3_close(m_db);
    if (!m_removeAtClose.isEmpty())
        QFile::remove(m_removeAtClose);
}

StoreError SqliteDatabase::lastError(const QString &what) const
{
    return errorOf(
        m_db, sqlite3_errcode(m_db), what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_db)));
}

int SqliteDatabase::lastErrorCode() const
{
    return sqlite3_errcode(m_db) & 0xff;
}

std::optional<StoreError> SqliteDatabase::exec(const QString &sql)
{
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return lastError(m_path);
    return std::nullopt;
}

std::unique_ptr<SqliteStatement> SqliteDatabase::prepare(const QString &sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return std::make_unique<SqliteStatement>(m_db, statement);
}

SqliteStatement *SqliteDatabase::cached(const QString &sql)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        std::shared_ptr<SqliteStatement> statement = prepare(sql);
        if (!statement)
            return nullptr;
        it = m_cache.insert(sql, std::move(statement));
    }
    it.value()->reset();
    return it.value().get();
}

bool SqliteDatabase::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

std::optional<qint64> SqliteDatabase::queryInteger(const QString &sql)
{
    std::unique_ptr<SqliteStatement> statement = prepare(sql);
    if (!statement || !statement->step())
        return std::nullopt;
    return statement->integer(0);
}

namespace {

// The numbers of a log's header and frame headers are big-endian.
quint32 bigEndian32(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

quint32 littleEndian32(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return quint32(b[3]) << 24 | quint32(b[2]) << 16 | quint32(b[1]) << 8 | quint32(b[0]);
}

// SQLite's checksum of a log: over pairs of 32-bit words, in the byte order
// that the log's magic number names, carried on from frame to frame.
void addToChecksum(std::array<quint32, 2> &sum, QByteArrayView bytes, bool bigEndianWords)
{
    const auto word = bigEndianWords ? bigEndian32 : littleEndian32;
    for (qsizetype i = 0; i + 8 <= bytes.size(); i += 8) {
        sum[0] += word(bytes.data() + i) + sum[1];
        sum[1] += word(bytes.data() + i + 4) + sum[0];
    }
}

} // namespace

LogContents readLog(const QString &path, QByteArrayView bytes)
{
    constexpr qint64 headerSize = 32;
    constexpr qint64 frameHeaderSize = 24;
    constexpr quint32 magic = 0x377f0682;
    constexpr quint32 formatVersion = 3007000;
    LogContents contents;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (QFileInfo::exists(path))
            contents.unreadable = file.errorString();
        return contents;
    }
    const QByteArray header = file.read(headerSize);
    if (header.size() != headerSize || (bigEndian32(header.constData()) & ~quint32(1)) != magic
        || bigEndian32(header.constData() + 4) != formatVersion)
        return contents;
    const quint32 pageSize = bigEndian32(header.constData() + 8);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return contents;
    const bool bigEndianWords = (bigEndian32(header.constData()) & 1) != 0;
    std::array<quint32, 2> sum { 0, 0 };
    addToChecksum(sum, QByteArrayView(header).first(24), bigEndianWords);
    if (sum[0] != bigEndian32(header.constData() + 24) || sum[1] != bigEndian32(header.constData() + 28))
        return contents;
    const QByteArrayView salts = QByteArrayView(header).sliced(16, 8);

    // Pages and finds of the frames after the last commit seen so far; they
    // count once a commit frame ends them.
    QSet<quint32> pending;
    bool pendingHoldsBytes = false;
    qint64 frames = 0;
    while (true) {
        const QByteArray frame = file.read(frameHeaderSize + pageSize);
        if (frame.size() != frameHeaderSize + qint64(pageSize))
            break;
        const quint32 page = bigEndian32(frame.constData());
        if (page == 0 || QByteArrayView(frame).sliced(8, 8) != salts)
            break;
        const QByteArrayView content = QByteArrayView(frame).sliced(frameHeaderSize);
        addToChecksum(sum, QByteArrayView(frame).first(8), bigEndianWords);
        addToChecksum(sum, content, bigEndianWords);
        if (sum[0] != bigEndian32(frame.constData() + 16) || sum[1] != bigEndian32(frame.constData() + 20))
            break;
        ++frames;
        pending.insert(page);
        if (!bytes.isEmpty() && !pendingHoldsBytes && content.indexOf(bytes) >= 0)
            pendingHoldsBytes = true;
        if (const quint32 databasePages = bigEndian32(frame.constData() + 4); databasePages != 0) {
            contents.frames = frames;
            contents.databasePages = databasePages;
            contents.pages.unite(pending);
            contents.holdsBytes = contents.holdsBytes || pendingHoldsBytes;
            pending.clear();
            pendingHoldsBytes = false;
        }
    }
    if (contents.frames > 0)
        contents.pageSize = pageSize;
    return contents;
}

} // namespace kelvo
