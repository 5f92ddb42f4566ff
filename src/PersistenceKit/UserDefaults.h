#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <variant>

class QLockFile;

namespace kelvo {

// The program's user-defaults domain: typed values by key, kept across launches
// in one JSON file under the XDG config folder. Every value keeps the type it
// was stored with, so a caller can tell the text "true" from a Boolean.
//
// Reads and writes work on memory; a change reaches the file at the next turn
// of the event loop (several changes in one turn are written once), on sync()
// and when the object is destroyed. The file is replaced atomically, so a crash
// leaves either the old or the new contents. The file, its lock and its
// folder are readable by their owner only (PrivateFiles), also when they were
// made with looser permissions before.
//
// A file that cannot be parsed at all is renamed aside (its name gains
// ".unreadable-<time>") and the domain starts empty (should the rename fail,
// the file is left alone and this run's changes are not saved); entries whose type cannot
// be read load as absent but are written back unchanged, so a value stored by a
// newer build survives an older one. Each problem is logged once, under the
// logging category "settings" (settingsLog). Writes report nothing to the caller; a failed
// write is logged and retried with the next change.
//
// One writer per file: an instance holds an exclusive lock ("<file>.lock")
// while it lives, or until release(). An instance that finds the file locked
// by another (in this or another process), and still locked after the wait
// it was made with, reads the file as it is but never writes it: its changes
// stay in memory, and isLockedByAnotherProcess() and saveRefusal() tell so.
// A lock left by a process that died is taken over.
//
// A double that is not finite has no place in the file: setting one removes
// the key, as an invalid date does.
//
// Main thread only.
class UserDefaults final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserDefaults)

public:
    // The stored kinds. QStringList is an array of texts.
    using Value = std::variant<bool, qint64, double, QString, QDateTime, QByteArray, QStringList>;

    // Loads the domain kept in `filePath`; a missing file is an empty domain.
    // Nothing is written until a value changes. A file another instance
    // holds is waited for up to `waitForHolder` (a program that is ending
    // lets go of it at once).
    explicit UserDefaults(QString filePath, QObject *parent = nullptr);
    UserDefaults(QString filePath, std::chrono::milliseconds waitForHolder, QObject *parent = nullptr);
    ~UserDefaults() override;

    // The process's standard domain, created on first use over
    // standardFilePath(), waiting up to standardWaitForHolder for another
    // instance to let go of it; it lives until the process exits.
    static UserDefaults &standard();
    static constexpr std::chrono::milliseconds standardWaitForHolder { 5000 };
    // "settings.json" in the application's config folder.
    static QString standardFilePath();

    const QString &filePath() const { return m_filePath; }
    // True when another instance holds the file: nothing of this one is written.
    bool isLockedByAnotherProcess() const { return m_lockedByAnotherProcess; }
    // Why changes of this instance will not reach the file, for the user to
    // read: another instance holds it, or it could be neither read nor moved
    // aside. None while they are written.
    std::optional<QString> saveRefusal() const;

    // Writes what is pending and lets go of the file for another instance
    // (a program that is ending, once its window is gone). Changes after
    // this stay in memory.
    void release();

    bool contains(const QString &key) const { return m_values.contains(key); }
    // The value with the type it was stored with; absent when the key is
    // missing or its stored entry could not be read.
    std::optional<Value> value(const QString &key) const;

    // Typed reads. Booleans, integers and doubles convert among each other (a
    // Boolean is 0 or 1, a double becomes an integer by dropping its fraction
    // when it fits); every other kind is read only as itself. A value that does
    // not convert reads as absent.
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> integerValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<QString> textValue(const QString &key) const;
    std::optional<QDateTime> dateValue(const QString &key) const;
    std::optional<QByteArray> bytesValue(const QString &key) const;
    std::optional<QStringList> textListValue(const QString &key) const;
    // A dictionary, as older versions of the program stored some settings:
    // an entry {"dictionary": {"<key>": <entry>, …}} whose members are
    // entries of the other kinds. Each member is decoded on its own; one that
    // cannot be read is absent in the result. Absent when the key holds no
    // dictionary. Dictionaries are only read: remove() removes one, and one
    // that stays is written back unchanged.
    std::optional<QHash<QString, std::optional<Value>>> dictionaryValue(const QString &key) const;

    void setValue(const QString &key, Value value);
    void setBool(const QString &key, bool value) { setValue(key, value); }
    void setInteger(const QString &key, qint64 value) { setValue(key, value); }
    void setDouble(const QString &key, double value) { setValue(key, value); }
    void setText(const QString &key, const QString &value) { setValue(key, value); }
    // Kept to the millisecond, as an instant (the time zone is not kept).
    void setDate(const QString &key, const QDateTime &value) { setValue(key, value.toUTC()); }
    void setBytes(const QString &key, const QByteArray &value) { setValue(key, value); }
    void setTextList(const QString &key, const QStringList &value) { setValue(key, value); }
    void remove(const QString &key);

    // Writes pending changes now. False when the file could not be written; the
    // changes stay pending.
    bool sync();

private:
    void lock(std::chrono::milliseconds waitForHolder);
    void load();
    void moveAside(const QString &reason);
    void scheduleWrite();

    QString m_filePath;
    std::unique_ptr<QLockFile> m_lock;
    bool m_lockedByAnotherProcess = false;
    bool m_released = false;
    QString m_holder; // the other instance's program and process, when locked by it
    QHash<QString, Value> m_values;
    // Entries of the file that this build cannot read, written back as found.
    QJsonObject m_unreadable;
    bool m_dirty = false;
    bool m_writeScheduled = false;
    bool m_writeFailureLogged = false;
    // Set when an unreadable file could not be moved aside: it is never overwritten.
    bool m_keepUnreadableFile = false;
};

} // namespace kelvo
