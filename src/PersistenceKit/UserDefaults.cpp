#include "PersistenceKit/UserDefaults.h"

#include "PersistenceKit/Logging.h"
#include "PersistenceKit/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <chrono>
#include <cmath>

namespace kelvo {

namespace {

// Each entry of the file is an object with one member that names the stored
// kind: {"bool": true}, {"int": 42}, {"double": 220.5}, {"text": "green"},
// {"date": "2026-03-01T23:00:00.000Z"}, {"bytes": "<base64>"},
// {"textList": ["a", "b"]}. JSON alone cannot tell 5 from 5.0 or a date from
// a text, and the readers of the domain need to know.
constexpr QLatin1StringView kBool("bool");
constexpr QLatin1StringView kInteger("int");
constexpr QLatin1StringView kDouble("double");
constexpr QLatin1StringView kText("text");
constexpr QLatin1StringView kDate("date");
constexpr QLatin1StringView kBytes("bytes");
constexpr QLatin1StringView kTextList("textList");
// Read only, kept among the entries this build does not decode into values.
constexpr QLatin1StringView kDictionary("dictionary");

// The members of a dictionary entry, or nothing when `entry` is none.
std::optional<QJsonObject> dictionaryMembers(const QJsonValue &entry)
{
    if (!entry.isObject() || entry.toObject().size() != 1)
        return std::nullopt;
    const QJsonObject object = entry.toObject();
    if (object.begin().key() != kDictionary || !object.begin().value().isObject())
        return std::nullopt;
    return object.begin().value().toObject();
}

// The instant as "2026-03-01T23:00:00.000Z", worked out from its count of
// milliseconds alone. Qt's own text form needs its calendar registry, which
// is gone when the standard domain writes for the last time, at the
// program's exit: every date of the file became an empty text then.
QString isoText(const QDateTime &instant)
{
    using namespace std::chrono;
    const sys_time<milliseconds> time { milliseconds(instant.toMSecsSinceEpoch()) };
    const sys_days day = floor<days>(time);
    const year_month_day date { day };
    const hh_mm_ss<milliseconds> clock { time - day };
    const int year = int(date.year());
    if (year < 0 || year > 9999)
        return instant.toUTC().toString(Qt::ISODateWithMs); // beyond what the form holds
    return QString::asprintf("%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", year, unsigned(date.month()),
        unsigned(date.day()), int(clock.hours().count()), int(clock.minutes().count()),
        int(clock.seconds().count()), int(clock.subseconds().count()));
}

QJsonObject encode(const UserDefaults::Value &value)
{
    struct Encoder
    {
        QJsonObject operator()(bool v) const { return { { kBool, v } }; }
        QJsonObject operator()(qint64 v) const { return { { kInteger, v } }; }
        QJsonObject operator()(double v) const { return { { kDouble, v } }; }
        QJsonObject operator()(const QString &v) const { return { { kText, v } }; }
        QJsonObject operator()(const QDateTime &v) const
        {
            return { { kDate, isoText(v) } };
        }
        QJsonObject operator()(const QByteArray &v) const
        {
            return { { kBytes, QString::fromLatin1(v.toBase64()) } };
        }
        QJsonObject operator()(const QStringList &v) const
        {
            return { { kTextList, QJsonArray::fromStringList(v) } };
        }
    };
    return std::visit(Encoder {}, value);
}

std::optional<UserDefaults::Value> decode(const QJsonValue &entry)
{
    if (!entry.isObject() || entry.toObject().size() != 1)
        return std::nullopt;
    const QJsonObject object = entry.toObject();
    const QString kind = object.begin().key();
    const QJsonValue v = object.begin().value();
    if (kind == kBool && v.isBool())
        return v.toBool();
    // Integers keep all 64 bits: the parser keeps a whole number as one.
    if (kind == kInteger && v.toVariant().typeId() == QMetaType::LongLong)
        return v.toInteger();
    if (kind == kDouble && v.isDouble())
        return v.toDouble();
    if (kind == kText && v.isString())
        return v.toString();
    if (kind == kDate && v.isString()) {
        const QDateTime date = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
        if (date.isValid())
            return date.toUTC();
        return std::nullopt;
    }
    if (kind == kBytes && v.isString()) {
        auto bytes = QByteArray::fromBase64Encoding(
            v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (bytes)
            return *bytes;
        return std::nullopt;
    }
    if (kind == kTextList && v.isArray()) {
        QStringList texts;
        for (const QJsonValue &element : v.toArray()) {
            if (!element.isString())
                return std::nullopt;
            texts.append(element.toString());
        }
        return texts;
    }
    return std::nullopt;
}

template<typename T>
std::optional<T> get(const QHash<QString, UserDefaults::Value> &values, const QString &key)
{
    const auto it = values.constFind(key);
    if (it == values.cend())
        return std::nullopt;
    if (const T *v = std::get_if<T>(&*it))
        return *v;
    return std::nullopt;
}

} // namespace

UserDefaults::UserDefaults(QString filePath, QObject *parent)
    : UserDefaults(std::move(filePath), std::chrono::milliseconds(0), parent)
{ }

UserDefaults::UserDefaults(QString filePath, std::chrono::milliseconds waitForHolder, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
{
    lock(waitForHolder);
    load();
}

UserDefaults::~UserDefaults()
{
    sync();
}

UserDefaults &UserDefaults::standard()
{
    // Destroyed at exit, after the event loop has gone, which writes what is
    // still pending. What is pending when the application object goes is
    // written then, while the rest of Qt is still there.
    static UserDefaults defaults(standardFilePath(), standardWaitForHolder);
    static const bool flushesWithTheApplication = [] {
        qAddPostRoutine([] { standard().sync(); });
        return true;
    }();
    Q_UNUSED(flushesWithTheApplication)
    return defaults;
}

QString UserDefaults::standardFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
        + QLatin1StringView("/settings.json");
}

std::optional<UserDefaults::Value> UserDefaults::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

std::optional<bool> UserDefaults::boolValue(const QString &key) const
{
    const std::optional<double> number = doubleValue(key);
    if (!number)
        return std::nullopt;
    return *number != 0;
}

std::optional<qint64> UserDefaults::integerValue(const QString &key) const
{
    if (auto v = get<qint64>(m_values, key))
        return v;
    if (auto v = get<bool>(m_values, key))
        return *v ? 1 : 0;
    if (auto v = get<double>(m_values, key)) {
        // 2^63 itself is out of range; anything below it truncates into range.
        const double whole = std::trunc(*v);
        if (std::isfinite(whole) && whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)
            return static_cast<qint64>(whole);
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString &key) const
{
    if (auto v = get<double>(m_values, key))
        return v;
    if (auto v = get<qint64>(m_values, key))
        return static_cast<double>(*v);
    if (auto v = get<bool>(m_values, key))
        return *v ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<QString> UserDefaults::textValue(const QString &key) const
{
    return get<QString>(m_values, key);
}

std::optional<QDateTime> UserDefaults::dateValue(const QString &key) const
{
    return get<QDateTime>(m_values, key);
}

std::optional<QByteArray> UserDefaults::bytesValue(const QString &key) const
{
    return get<QByteArray>(m_values, key);
}

std::optional<QStringList> UserDefaults::textListValue(const QString &key) const
{
    return get<QStringList>(m_values, key);
}

std::optional<QHash<QString, std::optional<UserDefaults::Value>>> UserDefaults::dictionaryValue(
    const QString &key) const
{
    const std::optional<QJsonObject> members = dictionaryMembers(m_unreadable.value(key));
    if (!members)
        return std::nullopt;
    QHash<QString, std::optional<Value>> dictionary;
    for (auto it = members->begin(); it != members->end(); ++it)
        dictionary.insert(it.key(), decode(it.value()));
    return dictionary;
}

void UserDefaults::setValue(const QString &key, Value value)
{
    if (const QDateTime *date = std::get_if<QDateTime>(&value); date && !date->isValid()) {
        // No instant to keep: an invalid date removes the key.
        remove(key);
        return;
    }
    if (const double *number = std::get_if<double>(&value); number && !std::isfinite(*number)) {
        // JSON has no NaN or infinity; the file would hold null, which reads
        // back as no double at all.
        remove(key);
        return;
    }
    m_unreadable.remove(key);
    m_values.insert(key, std::move(value));
    scheduleWrite();
}

void UserDefaults::remove(const QString &key)
{
    m_unreadable.remove(key);
    m_values.remove(key);
    scheduleWrite();
}

bool UserDefaults::sync()
{
    if (!m_dirty)
        return true;
    if (m_released) {
        if (!std::exchange(m_writeFailureLogged, true))
            qCWarning(settingsLog, "Settings changed after %s was let go are not saved", qUtf8Printable(m_filePath));
        return false;
    }
    if (m_keepUnreadableFile || m_lockedByAnotherProcess)
        return false;

    QJsonObject root = m_unreadable;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        root.insert(it.key(), encode(it.value()));

    PrivateFiles::makeFolder(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    // A new file would get the umask's permissions: the settings are for
    // their owner's eyes only.
    const QFileDevice::Permissions permissions = PrivateFiles::replacementPermissions(m_filePath);
    const bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(permissions)
        && file.write(QJsonDocument(root).toJson()) >= 0 && file.commit();
    if (!written) {
        // A drag of the sidebar writes many times a second: say it once until
        // a write succeeds again.
        if (!m_writeFailureLogged)
            qCCritical(settingsLog, "Settings could not be saved to %s: %s", qUtf8Printable(m_filePath),
                qUtf8Printable(file.errorString()));
        m_writeFailureLogged = true;
        return false;
    }
    m_writeFailureLogged = false;
    m_dirty = false;
    return true;
}

void UserDefaults::lock(std::chrono::milliseconds waitForHolder)
{
    PrivateFiles::makeFolder(QFileInfo(m_filePath).absolutePath());
    m_lock = std::make_unique<QLockFile>(m_filePath + QLatin1StringView(".lock"));
    // Only a lock whose process has died is stale, however old it is.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(int(waitForHolder.count()))) {
        PrivateFiles::tighten(m_lock->fileName());
        return;
    }
    if (m_lock->error() == QLockFile::LockFailedError) {
        m_lockedByAnotherProcess = true;
        qint64 pid = 0;
        QString hostName;
        QString appName;
        m_lock->getLockInfo(&pid, &hostName, &appName);
        m_holder = QStringLiteral("%1, process %2")
                       .arg(appName.isEmpty() ? QStringLiteral("unknown program") : appName)
                       .arg(pid);
        qCCritical(settingsLog, "Settings file %s is in use by another process (%s); "
                                "changes of this run are not saved",
            qUtf8Printable(m_filePath), qUtf8Printable(m_holder));
    } else {
        // A folder we cannot write: the writes fail and say so themselves.
        qCCritical(settingsLog, "Settings file %s could not be locked", qUtf8Printable(m_filePath));
    }
}

std::optional<QString> UserDefaults::saveRefusal() const
{
    if (m_lockedByAnotherProcess)
        return QStringLiteral("The settings file %1 is in use by another program (%2): changes to settings "
                              "made now will not be saved.")
            .arg(QDir::toNativeSeparators(m_filePath), m_holder);
    if (m_keepUnreadableFile)
        return QStringLiteral("The settings file %1 could not be read: the defaults are used, and changes to "
                              "settings made now will not be saved.")
            .arg(QDir::toNativeSeparators(m_filePath));
    return std::nullopt;
}

void UserDefaults::release()
{
    sync();
    m_released = true;
    // Unlocks (a lock of another instance's is left alone).
    m_lock.reset();
}

void UserDefaults::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!m_lockedByAnotherProcess)
        PrivateFiles::tighten(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        moveAside(file.errorString());
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError) {
        moveAside(error.errorString());
        return;
    }
    if (!document.isObject()) {
        moveAside(QStringLiteral("the file holds no JSON object"));
        return;
    }

    const QJsonObject root = document.object();
    QStringList unreadableKeys;
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (std::optional<Value> value = decode(it.value())) {
            m_values.insert(it.key(), std::move(*value));
        } else {
            m_unreadable.insert(it.key(), it.value());
            if (!dictionaryMembers(it.value()))
                unreadableKeys.append(it.key());
        }
    }
    if (!unreadableKeys.isEmpty())
        qCCritical(settingsLog,
            "Settings file %s: values of an unknown type ignored, their defaults used: %s",
            qUtf8Printable(m_filePath), qUtf8Printable(unreadableKeys.join(QLatin1StringView(", "))));
}

void UserDefaults::moveAside(const QString &reason)
{
    if (m_lockedByAnotherProcess) {
        // The file is the other instance's to repair.
        qCCritical(settingsLog, "Settings file %s could not be read (%s); defaults used",
            qUtf8Printable(m_filePath), qUtf8Printable(reason));
        return;
    }
    // Keep the file for the user to inspect or repair; the next write would
    // otherwise replace it with the defaults.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_filePath + QLatin1StringView(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = m_filePath + QLatin1StringView(".unreadable-") + stamp + u'-' + QString::number(n);

    if (QFile::rename(m_filePath, target))
        qCCritical(settingsLog, "Settings file %s could not be read (%s); moved to %s, defaults used",
            qUtf8Printable(m_filePath), qUtf8Printable(reason), qUtf8Printable(target));
    else {
        // Writing would destroy it: changes of this run stay in memory.
        m_keepUnreadableFile = true;
        qCCritical(settingsLog,
            "Settings file %s could not be read (%s) nor moved aside; defaults used, changes not saved",
            qUtf8Printable(m_filePath), qUtf8Printable(reason));
    }
}

void UserDefaults::scheduleWrite()
{
    m_dirty = true;
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_writeScheduled = false;
            sync();
        },
        Qt::QueuedConnection);
}

} // namespace kelvo
