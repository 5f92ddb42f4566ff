#pragma once

#include <QByteArray>
#include <QString>
#include <sqlite3.h>

// Store files as earlier versions of the program left them, made with SQL
// behind the store's back.

namespace kelvo::test {

// Runs `sql` on the database at `path`; SQLite's message when it fails,
// empty when it succeeds. With `keepLog` the connection ends as a killed
// process's would: what it committed stays in the write-ahead log beside the
// file, with the log's index.
inline QString runSql(const QString &path, const char *sql, bool keepLog = false)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("cannot open %1").arg(path);
    }
    if (keepLog)
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    const QString error = rc == SQLITE_OK ? QString() : QString::fromUtf8(message ? message : "failed");
    sqlite3_free(message);
    sqlite3_close(db);
    return error;
}

// `sql` as a save of the store writes it: in one transaction that also marks
// the save as every save does (a new save mark, the one it replaces kept
// beside it).
inline QByteArray asSave(const char *sql)
{
    return QByteArray("BEGIN IMMEDIATE;") + QByteArray(sql)
        + "; UPDATE \"KelvoMetadata\" SET \"value\" = \"value\" + 1 WHERE \"key\" = 'saveCount';"
          "INSERT OR REPLACE INTO \"KelvoMetadata\" (\"key\", \"value\") SELECT 'previousSaveMark', "
          "\"value\" FROM \"KelvoMetadata\" WHERE \"key\" = 'saveMark';"
          "INSERT OR REPLACE INTO \"KelvoMetadata\" (\"key\", \"value\") VALUES ('saveMark', "
          "lower(hex(randomblob(16)))); COMMIT;";
}

// The text of note number `i` of a library the tests make: a heading and
// 5,000 characters, a note of ordinary length.
inline QString numberedNoteText(int i)
{
    return QStringLiteral("# Note %1\n").arg(i) + QString(5000, QChar(u'a' + i % 26));
}

// The Note table as earlier versions made it: the text in front of the
// title.
inline constexpr char olderNoteLayout[]
    = "CREATE TABLE \"Old\" (\"pk\" INTEGER PRIMARY KEY, \"id\" TEXT, \"content\" TEXT DEFAULT '', "
      "\"title\" TEXT DEFAULT '', \"createdAt\" INTEGER, \"modifiedAt\" INTEGER, "
      "\"deletedAt\" INTEGER, \"notebook\" INTEGER);"
      "INSERT INTO \"Old\" SELECT \"pk\", \"id\", \"content\", \"title\", \"createdAt\", "
      "\"modifiedAt\", \"deletedAt\", \"notebook\" FROM \"Note\";"
      "DROP TABLE \"Note\"; ALTER TABLE \"Old\" RENAME TO \"Note\";";

// What earlier versions did to such a table the first time they opened it,
// in one transaction: the table copied into one with the text last.
inline constexpr char olderNoteCopy[]
    = "BEGIN IMMEDIATE;"
      "CREATE TABLE \"Note.reordered\" (\"pk\" INTEGER PRIMARY KEY, \"id\" TEXT, \"title\" TEXT DEFAULT '', "
      "\"createdAt\" INTEGER, \"modifiedAt\" INTEGER, \"deletedAt\" INTEGER, \"notebook\" INTEGER, "
      "\"content\" TEXT DEFAULT '');"
      "INSERT INTO \"Note.reordered\" (\"pk\", \"id\", \"title\", \"createdAt\", \"modifiedAt\", "
      "\"deletedAt\", "
      "\"notebook\", \"content\") SELECT \"pk\", \"id\", \"title\", \"createdAt\", \"modifiedAt\", "
      "\"deletedAt\", \"notebook\", \"content\" FROM \"Note\";"
      "DROP TABLE \"Note\"; ALTER TABLE \"Note.reordered\" RENAME TO \"Note\";"
      "COMMIT;";

// Makes the synced file at `path`, closed cleanly, one that an earlier
// version wrote: its notes in the older layout, no save marks (earlier
// versions kept none), and no free pages. Returns SQLite's message on
// failure.
inline QString makeOlderStore(const QString &path)
{
    QString error = runSql(path, olderNoteLayout);
    if (error.isEmpty()) {
        error = runSql(
            path, "DELETE FROM \"KelvoMetadata\" WHERE \"key\" IN ('saveMark', 'previousSaveMark'); VACUUM");
    }
    return error;
}

} // namespace kelvo::test
