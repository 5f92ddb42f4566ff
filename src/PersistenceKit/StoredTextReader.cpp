#include "PersistenceKit/StoredTextReader.h"

#include "PersistenceKit/SqliteDatabase.h"

namespace kelvo {

StoredTextReader::StoredTextReader(QString path, QString select, bool readsLog)
    : m_path(std::move(path))
    , m_select(std::move(select))
    , m_readsLog(readsLog)
{ }

std::optional<StoreError> StoredTextReader::read(
    const std::function<bool(qint64 key, const QString &text)> &row) const
{
    // A store that is written writes through its write-ahead log, which is
    // read too. One that cannot be written may have none: asked to read it,
    // SQLite would make an empty one beside the file, and leave it.
    StoreResult<std::unique_ptr<SqliteDatabase>> opened = SqliteDatabase::openForReading(m_path, m_readsLog);
    if (!opened)
        return opened.error();
    const std::unique_ptr<SqliteDatabase> db = opened.take();
    std::unique_ptr<SqliteStatement> select = db->prepare(m_select);
    if (!select)
        return db->lastError(QStringLiteral("Cannot read the texts"));
    while (select->step()) {
        if (!row(select->integer(0), select->isNull(1) ? QString() : select->text(1)))
            return std::nullopt;
    }
    if (select->failed())
        return db->lastError(QStringLiteral("Cannot read the texts"));
    return std::nullopt;
}

} // namespace kelvo
