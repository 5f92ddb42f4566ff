/*
 * Checks a settings store kept in a JSON file: that values keep their type, when changes are
 * written, how damaged or unknown content is treated, who may write, and which file permissions
 * result. Many tests change one instance inside a block, let its destruction write what is
 * pending, and then open the file again or read it directly. They share one temporary folder,
 * which init() clears of settings files between runs. The program also has a second role: when an
 * environment variable is set, main() runs writeAtExit() instead of the tests, so that a test can
 * start it as a child process and see what is saved when a program ends.
 */
#include "PersistenceKit/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <sys/stat.h>

using namespace kelvo;

// Declares the type to Qt's meta-type system, through which the test table and QFETCH pass such
// values.
Q_DECLARE_METATYPE(UserDefaults::Value)

namespace {

// Counts the messages of the "settings" logging category while it lives.
class SettingsLog
{
public:
    SettingsLog()
    {
        // Starting from zero here keeps the messages of an earlier test out of the count.
        s_count = 0;
        s_previous = qInstallMessageHandler(&SettingsLog::handle);
    }
    // Puts the former handler back, so later messages reach the test framework again.
    ~SettingsLog() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Messages of the category are counted and swallowed; the others go on to the handler that
        // was installed before.
        if (qstrcmp(context.category, "settings") == 0)
            ++s_count;
        else
            s_previous(type, context, message);
    }
    // Qt's message handler is a plain function without a context pointer, so the state has to be
    // static. Two of these objects must therefore not live at the same time: the second would
    // reset the count and save handle() as its own predecessor.
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Used by the child process to write and by the parent to compare, so both sides agree. The 250 ms
// show whether milliseconds survive.
QDateTime exitDate()
{
    return QDateTime(QDate(2026, 12, 15), QTime(23, 0, 0, 250), QTimeZone::utc());
}

// The file is closed when this returns, so the bytes are in place before a UserDefaults opens the
// path.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

int modeOf(const QString &path)
{
    struct stat status = {};
    // No real mode is -1, so a missing file fails a comparison with any expected mode.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // The mask keeps the permission and special bits and drops the file type, so a result compares
    // directly with a number such as 0600.
    return int(status.st_mode & 07777);
}

QStringList asideFiles(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList({ QStringLiteral("settings.json.unreadable-*") }, QDir::Files);
}

// The typed read named by `reader`, as a QVariant; invalid when absent.
QVariant typedRead(const UserDefaults &defaults, const QString &reader, const QString &key)
{
    // An absent value becomes an invalid QVariant and a stored false a valid one, so a single
    // expected column can serve all the return types and still tell the two apart.
    auto wrap = [](const auto &optional) { return optional ? QVariant::fromValue(*optional) : QVariant(); };
    if (reader == u"bool")
        return wrap(defaults.boolValue(key));
    if (reader == u"integer")
        return wrap(defaults.integerValue(key));
    if (reader == u"double")
        return wrap(defaults.doubleValue(key));
    if (reader == u"text")
        return wrap(defaults.textValue(key));
    if (reader == u"date")
        return wrap(defaults.dateValue(key));
    if (reader == u"bytes")
        return wrap(defaults.bytesValue(key));
    // A reader name that matches none of the above is read as a text list; the table uses
    // "textList".
    return wrap(defaults.textListValue(key));
}

// Berlin is at UTC+1 on this date, so this is 22:59:30.250 UTC. It has both a zone offset and
// milliseconds that could get lost.
const QDateTime kInstant(QDate(2026, 3, 1), QTime(23, 59, 30, 250), QTimeZone("Europe/Berlin"));

} // namespace

class TestUserDefaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Points Qt's standard paths at test locations, away from the user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Runs before each test function and each row of a table. Files moved aside by one row would
    // otherwise be counted in the next.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(path());
        for (const QString &name : asideFiles(m_dir))
            QFile::remove(m_dir.filePath(name));
    }

    void valuesKeepTheirTypeAcrossLaunches_data()
    {
        QTest::addColumn<UserDefaults::Value>("value");
        QTest::newRow("Boolean") << UserDefaults::Value(false);
        QTest::newRow("integer, all 64 bits") << UserDefaults::Value(std::numeric_limits<qint64>::min());
        // JSON has a single number type and may write 220.0 as 220, so the kind has to be stored
        // next to the number.
        QTest::newRow("whole double stays double") << UserDefaults::Value(220.0);
        QTest::newRow("fractional double") << UserDefaults::Value(200.5);
        QTest::newRow("text that looks like a Boolean") << UserDefaults::Value(QStringLiteral("true"));
        QTest::newRow("text that looks like a date")
            << UserDefaults::Value(QStringLiteral("2026-03-01T00:00:00Z"));
        // A null QString and an empty one compare equal in Qt, so the check holds whichever of
        // them comes back.
        QTest::newRow("empty text") << UserDefaults::Value(QString());
        QTest::newRow("date to the millisecond") << UserDefaults::Value(kInstant.toUTC());
        // The length is given because the first byte is zero; without it the array would end there
        // and be empty.
        QTest::newRow("bytes, not UTF-8") << UserDefaults::Value(QByteArray("\x00\xff\xfe", 3));
        QTest::newRow("text list") << UserDefaults::Value(QStringList { QStringLiteral("a"), QString() });
    }

    void valuesKeepTheirTypeAcrossLaunches()
    {
        QFETCH(UserDefaults::Value, value);
        {
            // The end of this block destroys the instance, which writes the pending value. The
            // instance below can then know it only from the file.
            UserDefaults defaults(path());
            defaults.setValue(QStringLiteral("k"), value);
        }
        UserDefaults reopened(path());
        const std::optional<UserDefaults::Value> loaded = reopened.value(QStringLiteral("k"));
        QVERIFY(loaded.has_value());
        // The index tells which kind of value came back, so a changed type fails here, apart from
        // a changed value on the next line.
        QCOMPARE(loaded->index(), value.index());
        QVERIFY(*loaded == value);
    }

    // The program's own domain writes what is pending when the program
    // ends; a date set just before then reads back at the next launch
    // (Qt's text form of dates no longer works that late).
    void datesSetJustBeforeTheEndReadBack()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child is this same program. The variable makes main() take the writeAtExit() path
        // with this folder; without it the child would run the whole test suite and start a child
        // of its own.
        environment.insert(QStringLiteral("KELVO_TEST_WRITE_AT_EXIT"), m_dir.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        // A crash while the child shuts down, after its work is done, would show up here.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        UserDefaults reopened(m_dir.filePath(QStringLiteral("kelvo-exit/settings.json")));
        // This key was set after the child's last sync(), so it can be in the file only if the end
        // of the program wrote it.
        QCOMPARE(reopened.textValue(QStringLiteral("settings.last")), QStringLiteral("quit"));
        QCOMPARE(reopened.dateValue(QStringLiteral("settings.ai.myDay.day")), exitDate());
    }

    void typedReads_data()
    {
        QTest::addColumn<UserDefaults::Value>("stored");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QVariant>("expected");
        const QVariant absent;
        auto v = [](auto x) { return UserDefaults::Value(x); };
        // Text is not converted: neither "false" to a Boolean nor "220" to a number. Booleans,
        // integers and doubles do convert among each other in the rows below.
        QTest::newRow("text false as Boolean") << v(QStringLiteral("false")) << "bool" << absent;
        QTest::newRow("integer 0 as Boolean") << v(qint64(0)) << "bool" << QVariant(false);
        QTest::newRow("integer 2 as Boolean") << v(qint64(2)) << "bool" << QVariant(true);
        QTest::newRow("Boolean as integer") << v(true) << "integer" << QVariant(qint64(1));
        QTest::newRow("double drops its fraction") << v(200.5) << "integer" << QVariant(qint64(200));
        // The fraction is cut off toward zero, so -3.7 becomes -3 and not the -4 that rounding
        // down would give.
        QTest::newRow("negative double toward zero") << v(-3.7) << "integer" << QVariant(qint64(-3));
        // 1e300 is far above the largest 64-bit integer, about 9.2e18. The read reports it as
        // absent instead of clamping it.
        QTest::newRow("double beyond 64 bits") << v(1e300) << "integer" << absent;
        QTest::newRow("integer as double") << v(qint64(150)) << "double" << QVariant(150.0);
        QTest::newRow("numeric text as double") << v(QStringLiteral("220")) << "double" << absent;
        QTest::newRow("integer as text") << v(qint64(5)) << "text" << absent;
        QTest::newRow("date as text") << v(kInstant) << "text" << absent;
        QTest::newRow("ISO text as date") << v(QStringLiteral("2026-03-01T00:00:00Z")) << "date" << absent;
        QTest::newRow("text as bytes") << v(QStringLiteral("abc")) << "bytes" << absent;
        QTest::newRow("text as text list") << v(QStringLiteral("abc")) << "textList" << absent;
    }

    void typedReads()
    {
        QFETCH(UserDefaults::Value, stored);
        QFETCH(QString, reader);
        QFETCH(QVariant, expected);
        // The value is read back from the same instance, so this tests the conversions and not the
        // file format.
        UserDefaults defaults(path());
        defaults.setValue(QStringLiteral("k"), stored);
        QCOMPARE(typedRead(defaults, reader, QStringLiteral("k")), expected);
    }

    void removeLeavesTheKeyAbsent()
    {
        {
            UserDefaults defaults(path());
            defaults.setBool(QStringLiteral("gone"), true);
            defaults.setBool(QStringLiteral("kept"), true);
            // Puts both keys into the file first, so the removal has to reach the file and not
            // just the memory.
            QVERIFY(defaults.sync());
            defaults.remove(QStringLiteral("gone"));
            QVERIFY(!defaults.value(QStringLiteral("gone")));
        }
        UserDefaults reopened(path());
        QVERIFY(!reopened.contains(QStringLiteral("gone")));
        QVERIFY(!reopened.boolValue(QStringLiteral("gone")));
        QCOMPARE(reopened.boolValue(QStringLiteral("kept")), true);
    }

    void changesReachTheFileAfterTheEventLoopTurns()
    {
        UserDefaults defaults(path());
        defaults.setText(QStringLiteral("a"), QStringLiteral("1"));
        defaults.setText(QStringLiteral("b"), QStringLiteral("2"));
        // Setting a value doesn't write at once. The save waits for the event loop, which first
        // runs inside the QTRY_VERIFY below.
        QVERIFY(!QFile::exists(path()));
        QTRY_VERIFY(QFile::exists(path()));
        const QJsonObject onDisk = QJsonDocument::fromJson(readAll(path())).object();
        // Both changes are in the file. QJsonObject returns its keys sorted, so the order here is
        // fixed.
        QCOMPARE(onDisk.keys(), (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    }

    void unparsableFileIsMovedAsideAndLoggedOnce_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("not JSON") << QByteArray("settings.theme = dark\n");
        QTest::newRow("cut short") << QByteArray("{\"settings.theme\": {\"text\": \"da");
        // This is valid JSON, but the file has to hold an object at its top level.
        QTest::newRow("an array") << QByteArray("[1, 2]");
        // A file that exists but is empty counts as unparsable too and is moved aside, unlike a
        // file that is missing.
        QTest::newRow("empty file") << QByteArray();
    }

    void unparsableFileIsMovedAsideAndLoggedOnce()
    {
        QFETCH(QByteArray, contents);
        writeAll(path(), contents);

        // Installed before the store is created, so that a message logged while the file is being
        // opened is counted.
        SettingsLog log;
        UserDefaults defaults(path());
        QVERIFY(!defaults.contains(QStringLiteral("settings.theme")));
        const QStringList aside = asideFiles(m_dir);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(m_dir.filePath(aside.first())), contents);

        // Saving afterwards has to create a new file, leave the moved copy as it is and log
        // nothing more.
        defaults.setText(QStringLiteral("settings.theme"), QStringLiteral("light"));
        QVERIFY(defaults.sync());
        // Counted before the next line opens a second instance on the same file, since an instance
        // that is locked out can log as well.
        QCOMPARE(log.count(), 1);
        QCOMPARE(UserDefaults(path()).textValue(QStringLiteral("settings.theme")), QStringLiteral("light"));
        QCOMPARE(readAll(m_dir.filePath(aside.first())), contents);
    }

    void entriesOfUnknownTypeLoadAbsentAndSurviveWrites()
    {
        // An entry is an object whose one key names the kind of its value. These show a bare
        // value, values that don't fit their kind, an unknown kind, and one good entry for
        // contrast.
        const QJsonObject entries {
            { QStringLiteral("untagged"), 5 },
            { QStringLiteral("Boolean as text"),
                QJsonObject { { QStringLiteral("bool"), QStringLiteral("yes") } } },
            { QStringLiteral("fractional integer"), QJsonObject { { QStringLiteral("int"), 1.5 } } },
            { QStringLiteral("bad date"),
                QJsonObject { { QStringLiteral("date"), QStringLiteral("soon") } } },
            { QStringLiteral("newer kind"),
                QJsonObject { { QStringLiteral("colour"), QStringLiteral("#fff") } } },
            { QStringLiteral("good"), QJsonObject { { QStringLiteral("text"), QStringLiteral("ok") } } },
        };
        writeAll(path(), QJsonDocument(entries).toJson());

        SettingsLog log;
        {
            UserDefaults defaults(path());
            for (const QString &key : entries.keys()) {
                if (key != u"good")
                    QVERIFY2(!defaults.value(key), qPrintable(key));
            }
            QCOMPARE(defaults.textValue(QStringLiteral("good")), QStringLiteral("ok"));
            defaults.setBool(QStringLiteral("new"), true);
            defaults.setBool(QStringLiteral("bad date"), true); // assigning replaces an unreadable entry
        }
        // Five entries can't be read, yet there is one message for the whole file. The file also
        // stays where it is, as the next line checks: bad entries don't make it unparsable.
        QCOMPARE(log.count(), 1);
        QVERIFY(asideFiles(m_dir).isEmpty());

        const QJsonObject onDisk = QJsonDocument::fromJson(readAll(path())).object();
        // The write triggered by the two new values has to carry the unreadable entries over
        // exactly as they were. "bad date" is left out because it was assigned a new value above.
        for (const QString &key : entries.keys()) {
            if (key != u"bad date")
                QCOMPARE(onDisk.value(key), entries.value(key));
        }
        QCOMPARE(UserDefaults(path()).boolValue(QStringLiteral("bad date")), true);
    }

    // A dictionary left by an older version reads member by member, is no
    // unknown kind to complain about, stays as it was until it is removed.
    void dictionariesAreReadAndRemovedButNeverRewritten()
    {
        const QJsonObject dictionary { { QStringLiteral("dictionary"),
            QJsonObject {
                { QStringLiteral("today"), QJsonObject { { QStringLiteral("text"), QStringLiteral("lake") } } },
                { QStringLiteral("inbox"), QJsonObject { { QStringLiteral("int"), 3 } } },
                { QStringLiteral("odd"), QStringLiteral("bare") },
            } } };
        writeAll(path(),
            QJsonDocument(QJsonObject { { QStringLiteral("views"), dictionary },
                              { QStringLiteral("gone"), dictionary },
                              { QStringLiteral("text"),
                                  QJsonObject { { QStringLiteral("text"), QStringLiteral("x") } } } })
                .toJson());

        SettingsLog log;
        {
            UserDefaults defaults(path());
            const auto views = defaults.dictionaryValue(QStringLiteral("views"));
            QVERIFY(views);
            QCOMPARE(views->size(), 3);
            QCOMPARE(views->value(QStringLiteral("today")), UserDefaults::Value(QStringLiteral("lake")));
            QCOMPARE(views->value(QStringLiteral("inbox")), UserDefaults::Value(qint64(3)));
            // A member that can't be read keeps its key with an empty value. That is why the size
            // above is 3 and not 2.
            QVERIFY(views->contains(QStringLiteral("odd")) && !views->value(QStringLiteral("odd")));
            // The general read does not return dictionaries; they come only from
            // dictionaryValue(), which in turn gives nothing for other kinds.
            QVERIFY(!defaults.value(QStringLiteral("views")));
            QVERIFY(!defaults.dictionaryValue(QStringLiteral("text")));
            QVERIFY(!defaults.dictionaryValue(QStringLiteral("missing")));
            // This change forces the file to be written again, which is what puts the preservation
            // of "views" to the test.
            defaults.remove(QStringLiteral("gone"));
        }
        QCOMPARE(log.count(), 0);
        const QJsonObject onDisk = QJsonDocument::fromJson(readAll(path())).object();
        QCOMPARE(onDisk.value(QStringLiteral("views")), dictionary);
        QVERIFY(!onDisk.contains(QStringLiteral("gone")));
        QVERIFY(!UserDefaults(path()).dictionaryValue(QStringLiteral("gone")));
    }

    // One writer per file: a second instance reads the file but leaves it
    // alone, and says why, once.
    void secondInstanceOnOneFileNeverWrites()
    {
        const QString theme = QStringLiteral("settings.theme");
        UserDefaults first(path());
        first.setText(theme, QStringLiteral("dark"));
        QVERIFY(first.sync());
        QVERIFY(!first.isLockedByAnotherProcess());
        {
            SettingsLog log;
            UserDefaults second(path());
            // Another instance counts as well, even in this same process.
            QVERIFY(second.isLockedByAnotherProcess());
            QCOMPARE(second.textValue(theme), QStringLiteral("dark"));
            second.setText(theme, QStringLiteral("light"));
            // A refused save returns false. The new value exists only in this instance's memory.
            QVERIFY(!second.sync());
            QCOMPARE(log.count(), 1);
        }
        // Checked after the second instance is gone, because its destruction would be its last
        // chance to write.
        QVERIFY(readAll(path()).contains("dark"));
        // The first instance saves again from its own memory, so a "light" in the file now could
        // only have leaked from the second.
        first.setBool(QStringLiteral("settings.showsMyWeek"), true);
        QVERIFY(first.sync());
        QVERIFY(!readAll(path()).contains("light"));
        QVERIFY(readAll(path()).contains("showsMyWeek"));
    }

    // An instance let go of writes what was pending and lets the next one
    // in; its later changes stay in memory.
    void releasedFileIsTheNextInstancesOwn()
    {
        const QString theme = QStringLiteral("settings.theme");
        UserDefaults first(path());
        first.setText(theme, QStringLiteral("dark"));
        // There was no sync() before this, so release() itself has to write the pending theme.
        first.release();
        QVERIFY(readAll(path()).contains("dark"));
        UserDefaults second(path());
        QVERIFY(!second.isLockedByAnotherProcess());
        QVERIFY(!second.saveRefusal());
        QCOMPARE(second.textValue(theme), QStringLiteral("dark"));
        first.setText(theme, QStringLiteral("light"));
        // After the release the first instance no longer owns the file, so it can't overwrite what
        // the second one saves.
        QVERIFY(!first.sync());
        second.setBool(QStringLiteral("settings.showsMyWeek"), true);
        QVERIFY(second.sync());
        QVERIFY(!readAll(path()).contains("light"));
        QVERIFY(readAll(path()).contains("showsMyWeek"));
        // The second instance still holds the file, so a third is refused. Releasing passes the
        // file on; it does not end the locking.
        UserDefaults third(path());
        QVERIFY(third.isLockedByAnotherProcess());
        QVERIFY(third.saveRefusal());
    }

    void nonFiniteDoublesAreNeverWritten_data()
    {
        QTest::addColumn<double>("number");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    }

    void nonFiniteDoublesAreNeverWritten()
    {
        QFETCH(double, number);
        const QString width = QStringLiteral("settings.sidebar.width");
        {
            UserDefaults defaults(path());
            // A valid width comes first, so the test shows that a non-finite number removes the
            // key and does not leave 220.5 in place.
            defaults.setDouble(width, 220.5);
            defaults.setDouble(width, number);
            QVERIFY(!defaults.contains(width));
            // Gives the store something to write, so that the file exists for the checks below.
            defaults.setText(QStringLiteral("settings.theme"), QStringLiteral("dark"));
        }
        // JSON has no form for NaN or infinity, and Qt writes them as null.
        QVERIFY(!readAll(path()).contains("null"));
        UserDefaults reopened(path());
        QVERIFY(!reopened.contains(width));
        QCOMPARE(reopened.textValue(QStringLiteral("settings.theme")), QStringLiteral("dark"));
    }

    // The settings are personal: with the usual umask the file and its lock
    // are made 0600 and its folder (and a missing one above) 0700; ones made
    // looser before are tightened when the file is opened, and permissions
    // are never added.
    void settingsArePrivate()
    {
        const mode_t umaskBefore = ::umask(022);
        // The umask belongs to the whole process. The guard restores it even when a failed check
        // leaves the test early.
        const auto restore = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
        const QString config = m_dir.filePath(QStringLiteral("config"));
        // Neither this folder nor the one above it exists yet, so the store has to create both.
        const QString folder = config + QStringLiteral("/Kelvo");
        const QString file = folder + QStringLiteral("/settings.json");
        {
            UserDefaults defaults(file);
            defaults.setText(QStringLiteral("settings.theme"), QStringLiteral("dark"));
            QVERIFY(defaults.sync());
            QCOMPARE(modeOf(config), 0700);
            QCOMPARE(modeOf(folder), 0700);
            QCOMPARE(modeOf(file), 0600);
            QCOMPARE(modeOf(file + QStringLiteral(".lock")), 0600);
        }
        // Loosens what was created private, so the next instance has something to tighten.
        for (const QString &made : { config, folder })
            QVERIFY(::chmod(QFile::encodeName(made).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        {
            UserDefaults defaults(file);
            QCOMPARE(modeOf(config), 0755); // not the program's own folder
            QCOMPARE(modeOf(folder), 0700);
            QCOMPARE(modeOf(file), 0600);
            QCOMPARE(modeOf(file + QStringLiteral(".lock")), 0600);
        }
        // Read-only for the owner, which is stricter than 0600. Saving still has to succeed and
        // leave the mode at 0400, although an ordinary user could not open such a file for
        // writing.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0400) == 0);
        {
            UserDefaults defaults(file);
            defaults.setText(QStringLiteral("settings.theme"), QStringLiteral("light"));
            QVERIFY(defaults.sync());
            QCOMPARE(modeOf(file), 0400);
        }
    }

private:
    QString path() const { return m_dir.filePath(QStringLiteral("settings.json")); }

    // Lives as long as the test object and deletes the folder with all its files when it is
    // destroyed.
    QTemporaryDir m_dir;
};

namespace {

// The child of datesSetJustBeforeTheEndReadBack(): the standard domain in
// `configFolder`, a date set, and the end of the program.
int writeAtExit(int argc, char **argv, const QByteArray &configFolder)
{
    // Set before the first use of standard(), so that the store's path is worked out from this
    // folder.
    qputenv("XDG_CONFIG_HOME", configFolder);
    QCoreApplication app(argc, argv);
    // With no organization name the path has a single folder level, kelvo-exit/settings.json,
    // which is where the parent looks.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("kelvo-exit"));
    // Written during the run, as a stored briefing is…
    UserDefaults::standard().setDate(QStringLiteral("settings.ai.myDay.day"), exitDate());
    // The date is on disk from here on. The change below makes the whole file be written a second
    // time, so the date has to survive being written during shutdown too.
    UserDefaults::standard().sync();
    // …and the whole file again at the end, for a change made then (the
    // window's place, saved as the program quits).
    UserDefaults::standard().setText(QStringLiteral("settings.last"), QStringLiteral("quit"));
    // No event loop has run and no sync() follows the last change, so it is saved only if the end
    // of the program does it.
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Decided before an application object is created, because writeAtExit() creates its own and a
    // process may have just one at a time.
    if (const QByteArray folder = qgetenv("KELVO_TEST_WRITE_AT_EXIT"); !folder.isEmpty())
        return writeAtExit(argc, argv, folder);
    QCoreApplication app(argc, argv);
    TestUserDefaults test;
    // QTest's own main macros do this by themselves; a hand-written main() has to do it so that
    // QTest knows the source path when it looks for test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_userdefaults.moc"
