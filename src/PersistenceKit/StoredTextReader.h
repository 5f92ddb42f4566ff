#pragma once

#include "PersistenceKit/StoreError.h"

#include <QString>
#include <functional>
#include <optional>

namespace kelvo {

// Reads the stored texts of one record type's deferred text field
// (DeferredText) from the store's file over a read-only connection of its
// own, so that another thread can read them while the context goes on with
// its work on its own thread.
//
// What it reads is what the saves have left in the file. A record that holds
// its text in memory (a new record, an edit not saved yet) may differ from
// that; a reader tells a text it can take from one it cannot by what it
// noted on the context's thread before the read began: a record whose text
// was not held then, and whose text's revision (DeferredText::revision()) is
// the same when the read is taken, has the text that was read.
//
// Made by the context on its thread (ModelContext::storedTextReader()); a
// copy may run on any thread, one run at a time.
class StoredTextReader
{
public:
    // Reads with `select`, a statement that gives each row's store key and
    // text, from the database at `path`, for reading only and as the store's
    // own connection reads it: with `readsLog`, the file and the write-ahead
    // log beside it; without, the file alone (a store that this user may not
    // write, opened without a log), and nothing is made beside it.
    StoredTextReader(QString path, QString select, bool readsLog);

    // Calls `row` with the store key and text of every stored row, in key
    // order, as long as it returns true. Returns the error that stopped the
    // read, if any.
    std::optional<StoreError> read(const std::function<bool(qint64 key, const QString &text)> &row) const;

private:
    QString m_path;
    QString m_select;
    bool m_readsLog;
};

} // namespace kelvo
