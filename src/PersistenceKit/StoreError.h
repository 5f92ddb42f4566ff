#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace kelvo {

// An expected failure of the object store: a kind the caller can act on and a
// message for the log or the user.
struct StoreError
{
    enum class Kind {
        notADatabase, // the file is not a SQLite database
        notAKelvoStore, // a SQLite database, but not one of ours
        damaged, // one of our stores, but SQLite finds it malformed or cut short
        newerSchema, // written by a newer version of the program
        readOnly, // the database refused a write
        diskFull, // no room left for the write
        busy, // another process holds the database
        lockedByAnotherProcess, // another program (or store) already has the folder open
        cloudKitUnavailable,
        io, // anything else SQLite or the file system reported
    };

    Kind kind = Kind::io;
    QString message;
};

// A value or the store error that prevented it.
template<typename T>
class StoreResult
{
public:
    StoreResult(T value)
        : m_value(std::move(value))
    { }
    StoreResult(StoreError error)
        : m_error(std::move(error))
    { }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    T &value() { return *m_value; }
    const T &value() const { return *m_value; }
    T take() { return std::move(*m_value); }
    const StoreError &error() const { return *m_error; }

private:
    std::optional<T> m_value;
    std::optional<StoreError> m_error;
};

} // namespace kelvo
