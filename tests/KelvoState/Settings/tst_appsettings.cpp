/*
 * Checks AppSettings against a UserDefaults store backed by a JSON file in a temporary directory.
 * It covers the defaults, how stored values load, what assignments write and announce, and values
 * derived from settings, such as the shortcut, the accent, the AI service and the cached briefing.
 * Many tests are data-driven: a slot ending in _data fills rows, and the slot of the same name
 * runs once per row on a store that init() has emptied. Properties are mostly reached by name
 * through the Qt meta-object, so one test body serves properties of different types. A second
 * AppSettings on the same store, or on one reopened from the file, plays the next launch.
 */
#include "AIKit/AIService.h"
#include "AIKit/ClaudeProvider.h"
#include "AIKit/OpenAIProvider.h"
#include "DesignSystem/DSAccent.h"
#include "KelvoState/Settings/AppSettings.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/UserDefaults.h"
#include "../../support/StoredTexts.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace kelvo;

// Test columns and QFETCH pass values through Qt's metatype system. The macro specialises a Qt
// template, so it has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(UserDefaults::Value)

namespace {

using Stored = std::optional<UserDefaults::Value>;

// Loaded in lower case and expected back in upper case by storedForms, so a change of the written
// form shows up.
const QUuid kNotebook = QUuid::fromString(u"6f9619ff-8b86-d011-b42d-00c04fc964ff");
const QTimeZone kBerlin("Europe/Berlin");

// A moment in March 2026, Berlin time. The rows use days 1 and 2, before summer time starts, so
// the offset is one hour: berlin(1, 0, 0) is 23:00 UTC on 28 February.
QDateTime berlin(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), kBerlin);
}

// Keeps the exact type of its argument, so an enumeration or a std::optional arrives in the
// variant under its own metatype, as the property read delivers it.
template<typename T>
QVariant var(T value)
{
    return QVariant::fromValue(value);
}

// An unknown name gives index -1 and with it an invalid QMetaProperty, whose write() returns false
// and whose read() gives an invalid variant, so a misspelt name fails the test instead of
// crashing. The name serves for the lookup only, which lets callers pass a qPrintable() temporary.
QMetaProperty metaProperty(const char *name)
{
    const QMetaObject &meta = AppSettings::staticMetaObject;
    return meta.property(meta.indexOfProperty(name));
}

// Every persisted property, its key and a value other than its default.
struct PropertyRow
{
    const char *property;
    const char *key;
    QVariant other;
};

// A new persisted property needs a row here as well as in the list of defaults. Each value must
// survive a reload unchanged, so numbers stay within the range that loading clamps to: 300.5 lies
// between 200 and 420, and 25 is the top of the create limit. aiKeyVersion has no row because it
// is never stored.
const std::vector<PropertyRow> &persistedProperties()
{
    // Built on the first call, by which time kNotebook and kBerlin, used in the rows, are
    // initialised.
    static const std::vector<PropertyRow> rows {
        { "restoresLastContext", "settings.restoresLastContext", var(false) },
        { "fallbackScreen", "settings.fallbackScreen", var(FallbackScreen::inbox) },
        { "quickCaptureKey", "settings.quickCapture.key", var(QStringLiteral("k")) },
        { "quickCaptureModifiers", "settings.quickCapture.modifiers", var(qint64(Qt::MetaModifier)) },
        { "theme", "settings.theme", var(ThemePreference::dark) },
        { "accentID", "settings.accent", var(QStringLiteral("blue")) },
        { "sidebarWidth", "settings.sidebarWidth", var(300.5) },
        { "sidebarColored", "settings.sidebar.colored", var(false) },
        { "sidebarListsTintID", "settings.sidebar.listsTint", var(QStringLiteral("sand")) },
        { "sidebarNotesTintID", "settings.sidebar.notesTint", var(QStringLiteral("mint")) },
        { "sidebarTagsTintID", "settings.sidebar.tagsTint", var(QStringLiteral("mint")) },
        { "showsMyWeek", "settings.showsMyWeek", var(true) },
        { "completedTasksDisplay", "settings.completedTasks", var(CompletedTasksDisplay::hidden) },
        { "defaultSorting", "settings.defaultSorting", var(DefaultSorting::dueDate) },
        { "badgeMode", "settings.badgeMode", var(BadgeMode::inboxAndToday) },
        { "defaultReminderMinutes", "settings.defaultReminderMinutes", var(qint64(1500)) },
        { "defaultNotebookID", "settings.defaultNotebook", var(std::optional<QUuid>(kNotebook)) },
        { "microsoftClientID", "settings.microsoft.clientID", var(QStringLiteral("id")) },
        { "aiProvider", "settings.ai.provider", var(std::optional<AIProviderKind>(AIProviderKind::claude)) },
        { "aiUserContext", "settings.ai.userContext", var(QStringLiteral("I teach.")) },
        { "aiAssistantCreateLimit", "settings.ai.assistantCreateLimit", var(qint64(25)) },
        { "myDaySummaryHeadline", "settings.ai.myDay.headline", var(QStringLiteral("Busy")) },
        { "myDaySummaryBody", "settings.ai.myDay.body", var(QStringLiteral("Three calls.")) },
        { "myDaySummaryDay", "settings.ai.myDay.day", var(std::optional<QDateTime>(berlin(1, 0, 0))) },
    };
    return rows;
}

// Stands in for the AI services: counts the services it makes, and makes one
// only for a provider whose key is "stored".
struct FakeAIServices
{
    // Providers that count as having a key. A test may add to it after handing out the factory,
    // because the lambda reads it at each call.
    QSet<AIProviderKind> storedKeys;
    // Counts requests to the factory, including those answered with no service.
    int calls = 0;
    QString lastUserContext;

    // The lambda captures this, so the object must outlive every AppSettings that was given the
    // factory.
    AppSettings::AIServiceFactory factory()
    {
        return
            [this](AIProviderKind provider, const QString &userContext) -> std::shared_ptr<const AIService> {
                // Counted before the key check, so a provider without a key still shows as one
                // call. That is how the test tells a cached none from a repeated attempt.
                ++calls;
                lastUserContext = userContext;
                if (!storedKeys.contains(provider))
                    return nullptr;
                // Held as the common base type, because the two branches create different classes.
                std::shared_ptr<const AIProvider> client;
                if (provider == AIProviderKind::claude)
                    client = std::make_shared<ClaudeProvider>();
                else
                    client = std::make_shared<OpenAIProvider>();
                return std::make_shared<AIService>(client, defaultModel(provider), QStringLiteral("sk-test"),
                    std::nullopt, AIPromptCatalog::empty());
            };
    }
};

} // namespace

// Qt Test runs the private slots one after another on a single instance, so state in the members
// carries over unless init() clears it.
class TestAppSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Points QStandardPaths at test locations, so code that asks it for a path stays away from the
    // user's real settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Runs before each test function and again before each data row, so no row sees what another
    // stored.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The old store has to go before the file is removed: destroying it writes its content,
        // which would bring the file back with the previous row's values.
        m_defaults.reset();
        // The result is ignored because on the first run, or after a test that wrote nothing,
        // there is no file to remove.
        QFile::remove(path());
        m_defaults = std::make_unique<UserDefaults>(path());
    }

    void emptyDomainLoadsExactlyTheDefaults()
    {
        // Has an entry for each property AppSettings declares itself, including aiKeyVersion,
        // which is not persisted. The expected types matter too: whole numbers are qint64, and
        // optional properties default to an empty optional of their own type.
        const QList<std::pair<const char *, QVariant>> expected {
            { "restoresLastContext", var(true) },
            { "fallbackScreen", var(FallbackScreen::today) },
            { "quickCaptureKey", var(QStringLiteral("n")) },
            { "quickCaptureModifiers", var(qint64((Qt::ControlModifier | Qt::ShiftModifier).toInt())) },
            { "theme", var(ThemePreference::system) },
            { "accentID", var(QStringLiteral("green")) },
            { "sidebarWidth", var(220.0) },
            { "sidebarColored", var(true) },
            { "sidebarListsTintID", var(QStringLiteral("mint")) },
            { "sidebarNotesTintID", var(QStringLiteral("sand")) },
            { "sidebarTagsTintID", var(QStringLiteral("lavender")) },
            { "showsMyWeek", var(false) },
            { "completedTasksDisplay", var(CompletedTasksDisplay::collapsedSection) },
            { "defaultSorting", var(DefaultSorting::manual) },
            { "badgeMode", var(BadgeMode::today) },
            { "defaultReminderMinutes", var(qint64(540)) },
            { "defaultNotebookID", var(std::optional<QUuid>()) },
            { "microsoftClientID", var(QString()) },
            { "aiProvider", var(std::optional<AIProviderKind>()) },
            { "aiUserContext", var(QString()) },
            { "aiAssistantCreateLimit", var(qint64(10)) },
            { "aiKeyVersion", var(qint64(0)) },
            { "myDaySummaryHeadline", var(QString()) },
            { "myDaySummaryBody", var(QString()) },
            { "myDaySummaryDay", var(std::optional<QDateTime>()) },
        };
        // The empty braces pass no AI service factory; only the AI service test needs one.
        AppSettings settings(*m_defaults, {});
        const QMetaObject &meta = AppSettings::staticMetaObject;
        // propertyOffset() leaves out the properties inherited from QObject. A property added to
        // AppSettings without a default in this list fails here.
        QCOMPARE(meta.propertyCount() - meta.propertyOffset(), expected.size());
        for (const auto &[name, value] : expected)
            QVERIFY2(metaProperty(name).read(&settings) == value, name);

        // Loading writes nothing.
        QVERIFY(m_defaults->sync());
        // The file is absent after a sync, so neither the constructor nor reading all the
        // properties has stored a default.
        QVERIFY(!QFile::exists(path()));
    }

    // Each row stores one raw value and names the property value that loading must make of it. A
    // value is kept, clamped into a range or, when its kind or text is not recognised, replaced by
    // the default.
    void loadRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<UserDefaults::Value>("stored");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        // Takes the stored value as the variant itself, so the literal's type in a row decides
        // which kind is stored: 300.0 is a double, qint64(300) an integer and false a Boolean.
        auto row = [](const char *name, const char *key, UserDefaults::Value stored, const char *property,
                       QVariant expected) {
            QTest::newRow(name) << QString::fromLatin1(key) << stored << QString::fromLatin1(property)
                                << expected;
        };
        // Names QString outright, so the stored kind does not depend on how a plain char pointer
        // would convert.
        auto text = [](const char *t) { return UserDefaults::Value(QString::fromUtf8(t)); };

        // The width range is 200 to 420 with both ends included: 150 becomes 200, 500 becomes 420,
        // and 420 itself stays.
        row("width 150 clamps to 200", "settings.sidebarWidth", 150.0, "sidebarWidth", var(200.0));
        row("width 500 clamps to 420", "settings.sidebarWidth", 500.0, "sidebarWidth", var(420.0));
        row("width 420 kept", "settings.sidebarWidth", 420.0, "sidebarWidth", var(420.0));
        row("width 200.5 kept", "settings.sidebarWidth", 200.5, "sidebarWidth", var(200.5));
        // An integer is accepted for a floating-point property, so a width of 300 reads as 300.0.
        row("width stored as integer", "settings.sidebarWidth", qint64(300), "sidebarWidth", var(300.0));
        // Text is not parsed as a number. "300" would be a valid width, yet the default 220 comes
        // back.
        row("width as text gives default", "settings.sidebarWidth", text("300"), "sidebarWidth", var(220.0));
        // The create limit is held between 1 and 25, so 0 and -3 both become 1, 30 becomes 25 and
        // 7 passes unchanged.
        row("create limit 0 clamps to 1", "settings.ai.assistantCreateLimit", qint64(0),
            "aiAssistantCreateLimit", var(qint64(1)));
        row("create limit -3 clamps to 1", "settings.ai.assistantCreateLimit", qint64(-3),
            "aiAssistantCreateLimit", var(qint64(1)));
        row("create limit 30 clamps to 25", "settings.ai.assistantCreateLimit", qint64(30),
            "aiAssistantCreateLimit", var(qint64(25)));
        row("create limit 7 kept", "settings.ai.assistantCreateLimit", qint64(7), "aiAssistantCreateLimit",
            var(qint64(7)));
        // Unlike the width and the create limit, 1500 is not clamped here.
        row("1500 reminder minutes kept", "settings.defaultReminderMinutes", qint64(1500),
            "defaultReminderMinutes", var(qint64(1500)));
        // The default is true, so a reading that turned the text "false" into a Boolean would show
        // up as false.
        row("text false is no Boolean", "settings.restoresLastContext", text("false"), "restoresLastContext",
            var(true));
        row("Boolean false", "settings.restoresLastContext", false, "restoresLastContext", var(false));
        // Stored texts are matched with their case: "Dark" is unknown and gives the default,
        // "dark" in the next row is found.
        row("theme Dark gives system", "settings.theme", text("Dark"), "theme", var(ThemePreference::system));
        row("theme dark", "settings.theme", text("dark"), "theme", var(ThemePreference::dark));
        row("badge all gives today", "settings.badgeMode", text("all"), "badgeMode", var(BadgeMode::today));
        row("fallback week gives today", "settings.fallbackScreen", text("week"), "fallbackScreen",
            var(FallbackScreen::today));
        row("completed hidden", "settings.completedTasks", text("hidden"), "completedTasksDisplay",
            var(CompletedTasksDisplay::hidden));
        // An unknown provider text gives an empty optional, which is also the default, rather than
        // some fallback provider.
        row("provider anthropic gives none", "settings.ai.provider", text("anthropic"), "aiProvider",
            var(std::optional<AIProviderKind>()));
        row("provider openai", "settings.ai.provider", text("openai"), "aiProvider",
            var(std::optional<AIProviderKind>(AIProviderKind::openAI)));
        row("notebook not a UUID gives none", "settings.defaultNotebook", text("inbox"), "defaultNotebookID",
            var(std::optional<QUuid>()));
        // Loading accepts lower case although saving writes upper case.
        row("notebook UUID in lower case", "settings.defaultNotebook",
            text("6f9619ff-8b86-d011-b42d-00c04fc964ff"), "defaultNotebookID",
            var(std::optional<QUuid>(kNotebook)));
        // An empty text counts as a stored value. It must not be taken for a missing key, which
        // would give "n".
        row("empty quick-capture key kept", "settings.quickCapture.key", text(""), "quickCaptureKey",
            var(QStringLiteral("")));
        // If the text "4" were parsed, the property would be 4; instead it keeps the default
        // Ctrl+Shift.
        row("modifiers as text give default", "settings.quickCapture.modifiers", text("4"),
            "quickCaptureModifiers", var(qint64((Qt::ControlModifier | Qt::ShiftModifier).toInt())));
        // The id is loaded without checking it against the known accents. The fallback happens
        // later, in accent(), as accentFollowsTheStoredId shows.
        row("unknown accent id kept", "settings.accent", text("magenta"), "accentID",
            var(QStringLiteral("magenta")));
        // The day must be stored as a date; even well-formed date text is not converted.
        row("briefing day as text gives none", "settings.ai.myDay.day", text("2026-03-01"), "myDaySummaryDay",
            var(std::optional<QDateTime>()));
    }

    void loadRules()
    {
        QFETCH(QString, key);
        QFETCH(UserDefaults::Value, stored);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        // Stored before AppSettings is constructed, because the rules under test apply while it
        // loads.
        m_defaults->setValue(key, stored);
        AppSettings settings(*m_defaults, {});
        QCOMPARE(metaProperty(qPrintable(property)).read(&settings), expected);
    }

    // Uses the property name as the row name, so a failure names the property at once.
    void assigningWritesTheKeyAndNotifiesOnlyOnChange_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("other");
        for (const PropertyRow &row : persistedProperties())
            QTest::newRow(row.property)
                << QString::fromLatin1(row.property) << QString::fromLatin1(row.key) << row.other;
    }

    // Goes through three assignments: the current value, a different one, and that same one again.
    // Only the second may emit the notify signal, while the key is written even when nothing
    // changed.
    void assigningWritesTheKeyAndNotifiesOnlyOnChange()
    {
        QFETCH(QString, property);
        QFETCH(QString, key);
        QFETCH(QVariant, other);
        AppSettings settings(*m_defaults, {});
        const QMetaProperty meta = metaProperty(qPrintable(property));
        QSignalSpy changed(&settings, meta.notifySignal());
        const QVariant initial = meta.read(&settings);

        // The current value again: written, nobody told. An absent optional is
        // "written" by removing its key, so only a present value shows up.
        QVERIFY(meta.write(&settings, initial));
        QCOMPARE(changed.count(), 0);
        // These three properties start as an empty optional, so assigning their initial value
        // leaves no key behind.
        const bool optionalNone
            = property == u"defaultNotebookID" || property == u"aiProvider" || property == u"myDaySummaryDay";
        // For a property such as theme, the default is now stored explicitly, although the key was
        // absent before the assignment.
        QCOMPARE(m_defaults->contains(key), !optionalNone);

        QVERIFY(meta.write(&settings, other));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(meta.read(&settings), other);
        QVERIFY(m_defaults->contains(key));

        // The count stays at 1: the signal reports a change of value, not a call of the setter.
        QVERIFY(meta.write(&settings, other));
        QCOMPARE(changed.count(), 1);

        // The next launch sees it.
        AppSettings next(*m_defaults, {});
        // This second object reads the same open store, so the file plays no part here;
        // storedForms covers the way through the file.
        QCOMPARE(meta.read(&next), other);
    }

    // Each row gives the value assigned, the raw form expected in the store and the value a later
    // launch loads. The last differs from the first where loading clamps.
    void storedForms_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<Stored>("expected");
        QTest::addColumn<QVariant>("nextLaunch");

        // The setter does not clamp. 500 is kept in memory and in the file, and becomes 420 only
        // when it is loaded again.
        QTest::newRow("width above range stored as is")
            << "sidebarWidth" << var(500.0) << "settings.sidebarWidth" << Stored(500.0) << var(420.0);
        // The same split between saving and loading: 0 is stored, and the next launch reads 1.
        QTest::newRow("create limit below range stored as is")
            << "aiAssistantCreateLimit" << var(qint64(0)) << "settings.ai.assistantCreateLimit"
            << Stored(qint64(0)) << var(qint64(1));
        QTest::newRow("Boolean stays a Boolean")
            << "showsMyWeek" << var(true) << "settings.showsMyWeek" << Stored(true) << var(true);
        // Enumerations are stored by text rather than by number, so reordering the cases does not
        // change the meaning of stored settings.
        QTest::newRow("enumeration as raw value")
            << "defaultSorting" << var(DefaultSorting::dueDate) << "settings.defaultSorting"
            << Stored(QStringLiteral("dueDate")) << var(DefaultSorting::dueDate);
        // The stored text is all lower case, unlike the enumerator openAI.
        QTest::newRow("provider openAI as openai")
            << "aiProvider" << var(std::optional<AIProviderKind>(AIProviderKind::openAI))
            << "settings.ai.provider" << Stored(QStringLiteral("openai"))
            << var(std::optional<AIProviderKind>(AIProviderKind::openAI));
        // The written form has capitals and no braces, whereas QUuid::toString() by default gives
        // lower case with braces.
        QTest::newRow("notebook as upper-case UUID")
            << "defaultNotebookID" << var(std::optional<QUuid>(kNotebook)) << "settings.defaultNotebook"
            << Stored(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"))
            << var(std::optional<QUuid>(kNotebook));
        // The expected value is the same instant in UTC. QDateTime compares instants, so 23:00 UTC
        // on 28 February equals midnight on 1 March in Berlin.
        QTest::newRow("briefing day as a date")
            << "myDaySummaryDay" << var(std::optional<QDateTime>(berlin(1, 0, 0))) << "settings.ai.myDay.day"
            << Stored(berlin(1, 0, 0).toUTC()) << var(std::optional<QDateTime>(berlin(1, 0, 0)));
    }

    void storedForms()
    {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(QString, key);
        QFETCH(Stored, expected);
        QFETCH(QVariant, nextLaunch);
        {
            // Lives in its own block so that it is gone before the store it writes to is destroyed
            // below.
            AppSettings settings(*m_defaults, {});
            QVERIFY(metaProperty(qPrintable(property)).write(&settings, value));
            QCOMPARE(metaProperty(qPrintable(property)).read(&settings), value);
        }
        m_defaults.reset(); // written to the file
        m_defaults = std::make_unique<UserDefaults>(path());
        // Looks at the raw value after its trip through the file, so a Boolean that came back as a
        // number, or a date that came back as text, would fail here.
        QVERIFY(m_defaults->value(key) == expected);
        AppSettings next(*m_defaults, {});
        QCOMPARE(metaProperty(qPrintable(property)).read(&next), nextLaunch);
    }

    // The last column is the number of signals expected, which depends on whether the stored value
    // could be read in the first place.
    void assigningNoneRemovesTheKey_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("key");
        QTest::addColumn<UserDefaults::Value>("stored");
        QTest::addColumn<int>("notifications");
        QTest::newRow("provider") << "aiProvider"
                                  << "settings.ai.provider" << UserDefaults::Value(QStringLiteral("claude"))
                                  << 1;
        // "inbox" is no UUID and loads as none, so assigning none changes nothing in memory and
        // emits no signal. The leftover key must still go.
        QTest::newRow("unreadable notebook, already none")
            << "defaultNotebookID"
            << "settings.defaultNotebook" << UserDefaults::Value(QStringLiteral("inbox")) << 0;
        QTest::newRow("briefing day") << "myDaySummaryDay"
                                      << "settings.ai.myDay.day" << UserDefaults::Value(berlin(1, 0, 0)) << 1;
    }

    // Removing the key and emitting the signal are checked separately, because the key is removed
    // even when the property already was none.
    void assigningNoneRemovesTheKey()
    {
        QFETCH(QString, property);
        QFETCH(QString, key);
        QFETCH(UserDefaults::Value, stored);
        QFETCH(int, notifications);
        m_defaults->setValue(key, stored);
        AppSettings settings(*m_defaults, {});
        const QMetaProperty meta = metaProperty(qPrintable(property));
        QSignalSpy changed(&settings, meta.notifySignal());
        QVERIFY(m_defaults->contains(key)); // loading leaves even an unreadable value alone

        const QVariant none(meta.metaType()); // a default-constructed optional
        QVERIFY(meta.write(&settings, none));
        QVERIFY(!m_defaults->contains(key));
        QCOMPARE(changed.count(), notifications);
    }

    void aiKeyVersionLivesInMemoryOnly()
    {
        AppSettings settings(*m_defaults, {});
        QSignalSpy changed(&settings, &AppSettings::aiKeyVersionChanged);
        // 0 is the starting value, so this must not count as a change.
        settings.setAIKeyVersion(0);
        QCOMPARE(changed.count(), 0);
        settings.setAIKeyVersion(1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(m_defaults->sync());
        QVERIFY(!QFile::exists(path()));
        // A new object on the same store starts from 0 again, although the first one was raised to
        // 1.
        QCOMPARE(AppSettings(*m_defaults, {}).aiKeyVersion(), 0);
    }

    // Runs a fixed sequence of steps on one AppSettings, so each step relies on the state left by
    // those before it, and the expected call counts add up.
    void aiServiceIsBuiltOncePerChangeOfItsInputs()
    {
        FakeAIServices ai;
        // Declared after ai and therefore destroyed before it, as the factory needs.
        AppSettings settings(*m_defaults, { ai.factory() });
        QSignalSpy inputsChanged(&settings, &AppSettings::aiServiceInputsChanged);

        struct Step
        {
            const char *what;
            std::function<void()> act;
            int calls; // factory calls so far
            bool hasService;
        };
        // The order carries the point of the test. Saving a key alone changes nothing, because the
        // cached none is still returned; raising the version is what leads to a new attempt.
        // Choosing the same provider again costs no call, and choosing none drops the service
        // without asking the factory, so the count stays at 4.
        const std::vector<Step> steps {
            { "fresh store, no provider", [] {}, 0, false },
            { "provider chosen, no key stored", [&] { settings.setAIProvider(AIProviderKind::openAI); }, 1,
                false },
            { "key saved, version unchanged", [&] { ai.storedKeys.insert(AIProviderKind::openAI); }, 1,
                false },
            { "version raised", [&] { settings.setAIKeyVersion(settings.aiKeyVersion() + 1); }, 2, true },
            { "same provider again", [&] { settings.setAIProvider(AIProviderKind::openAI); }, 2, true },
            { "user context changed", [&] { settings.setAIUserContext(QStringLiteral("I teach.")); }, 3,
                true },
            { "user context one character longer",
                [&] { settings.setAIUserContext(QStringLiteral("I teach..")); }, 4, true },
            { "provider none", [&] { settings.setAIProvider(std::nullopt); }, 4, false },
            { "provider claude, no key", [&] { settings.setAIProvider(AIProviderKind::claude); }, 5, false },
        };
        for (const Step &step : steps) {
            step.act();
            // The service is read after every step, so the count checked next includes a build
            // that waits for the first reading.
            const std::shared_ptr<const AIService> service = settings.aiService();
            QVERIFY2(ai.calls == step.calls, step.what);
            QVERIFY2(bool(service) == step.hasService, step.what);
            // Reading again reuses the cached service, even a cached none.
            QVERIFY2(settings.aiService() == service, step.what);
            // The second reading above must not have reached the factory, also where the first
            // gave none.
            QVERIFY2(ai.calls == step.calls, step.what);
        }
        // The text arrives as it was set, and the last call, for claude, still receives it.
        QCOMPARE(ai.lastUserContext, QStringLiteral("I teach.."));
        // The six changes are the first provider, the raised version, two new contexts, provider
        // none and provider claude. The factory was called five times, since none needs no call.
        // The saved key and the repeated provider emit nothing.
        QCOMPARE(inputsChanged.count(), 6);
    }

    // Blanks are cut from both ends, including tabs, the no-break space and the em space, but line
    // breaks are kept. QString::trimmed() would remove those too and fail two of the rows.
    void resolvedMicrosoftClientID_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("between spaces") << "  abc-123  "
                                        << "abc-123";
        QTest::newRow("between tabs") << "\tabc-123\t"
                                      << "abc-123";
        QTest::newRow("no-break and em spaces") << QStringLiteral("\u00a0abc-123\u2003") << "abc-123";
        QTest::newRow("trailing line break kept") << "abc-123\n"
                                                  << "abc-123\n";
        // Cutting stops at the first character that is not a blank. In " \nabc-123 " only the
        // outer spaces go, and the line break stays in front.
        QTest::newRow("line break inside spaces kept") << " \nabc-123 "
                                                       << "\nabc-123";
        // Text made up of blanks alone resolves to an empty string.
        QTest::newRow("all spaces") << "  \t "
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void resolvedMicrosoftClientID()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        AppSettings settings(*m_defaults, {});
        settings.setMicrosoftClientID(stored);
        QCOMPARE(settings.resolvedMicrosoftClientID(), expected);
    }

    // Accepts 32 hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by hyphens, in either
    // case and with blanks around them. The form is stricter than QUuid::fromString(), which also
    // takes braces.
    void wellFormedMicrosoftClientID_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wellFormed");
        QTest::newRow("GUID") << "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0" << true;
        QTest::newRow("capitals") << "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0" << true;
        QTest::newRow("blanks around") << " \t0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0 " << true;
        QTest::newRow("a word") << "test-client" << false;
        QTest::newRow("first letter only") << "0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("braces") << "{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}" << false;
        QTest::newRow("no hyphens") << "0f1e2d3c4b5a69788796a5b4c3d2e1f0" << false;
        // The last group has 11 digits here and 13 in the next row; neither may pass, so the whole
        // text has to match and not just its beginning.
        QTest::newRow("one digit short") << "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f" << false;
        QTest::newRow("one digit more") << "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f00" << false;
        QTest::newRow("not hexadecimal") << "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1fg" << false;
        QTest::newRow("line break inside") << "0f1e2d3c-4b5a-6978-\n8796-a5b4c3d2e1f0" << false;
    }
    void wellFormedMicrosoftClientID()
    {
        QFETCH(QString, text);
        QFETCH(bool, wellFormed);
        QCOMPARE(AppSettings::isWellFormedMicrosoftClientID(text), wellFormed);
    }

    // Each row gives a key and modifier bits, then the key sequence and the display text they lead
    // to. The two results are worked out differently for unusual keys, hence the separate columns.
    void quickCaptureShortcut_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("modifiers");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<QString>("display");
        const qint64 ctrlShift = (Qt::ControlModifier | Qt::ShiftModifier).toInt();
        QTest::newRow("default") << "n" << ctrlShift << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)
                                 << "Ctrl+Shift+N";
        QTest::newRow("k with Meta and Alt") << "k" << qint64((Qt::MetaModifier | Qt::AltModifier).toInt())
                                             << QKeySequence(Qt::META | Qt::ALT | Qt::Key_K) << "Meta+Alt+K";
        // The key sequence takes the first character only, while the display shows the whole key
        // in capitals.
        QTest::newRow("two characters")
            << "ab" << ctrlShift << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A) << "Ctrl+Shift+AB";
        // With an empty key the sequence falls back to N, but the display lists just the
        // modifiers, without a trailing plus sign.
        QTest::newRow("empty key") << "" << ctrlShift << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)
                                   << "Ctrl+Shift";
        QTest::newRow("no modifiers") << "n" << qint64(0) << QKeySequence(Qt::Key_N) << "N";
        // The keypad bit is dropped from both results, leaving Ctrl alone.
        QTest::newRow("other bits ignored")
            << "n" << qint64((Qt::ControlModifier | Qt::KeypadModifier).toInt())
            << QKeySequence(Qt::CTRL | Qt::Key_N) << "Ctrl+N";
        QTest::newRow("digit") << "1" << qint64(Qt::ControlModifier) << QKeySequence(Qt::CTRL | Qt::Key_1)
                               << "Ctrl+1";
    }

    void quickCaptureShortcut()
    {
        QFETCH(QString, key);
        QFETCH(qint64, modifiers);
        QFETCH(QKeySequence, shortcut);
        QFETCH(QString, display);
        AppSettings settings(*m_defaults, {});
        settings.setQuickCaptureKey(key);
        settings.setQuickCaptureModifiers(modifiers);
        QCOMPARE(settings.quickCaptureShortcut(), shortcut);
        QCOMPARE(settings.quickCaptureDisplay(), display);
    }

    // accentID() returns the id as set, while accent() resolves it to a known accent and falls
    // back to green.
    void accentFollowsTheStoredId()
    {
        m_defaults->setText(QStringLiteral("settings.accent"), QStringLiteral("blue"));
        AppSettings settings(*m_defaults, {});
        QCOMPARE(settings.accent().id(), QStringLiteral("blue"));
        QSignalSpy changed(&settings, &AppSettings::accentIDChanged);

        settings.setAccentID(QStringLiteral("magenta"));
        QCOMPARE(settings.accentID(), QStringLiteral("magenta"));
        QCOMPARE(settings.accent().id(), QStringLiteral("green"));
        // The fallback is not written back: the store keeps "magenta", not "green".
        QCOMPARE(m_defaults->textValue(QStringLiteral("settings.accent")).value_or(QString()),
            QStringLiteral("magenta"));

        settings.setAccentID(QStringLiteral("magenta"));
        // Covers both assignments of "magenta": the first emitted the signal, the repeat did not.
        QCOMPARE(changed.count(), 1);
    }

    // A stored briefing is found again when the asking time falls on the same calendar day and its
    // body is not empty.
    void briefingCache_data()
    {
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QDateTime>("storedAt");
        QTest::addColumn<QDateTime>("askedAt");
        QTest::addColumn<bool>("hit");
        const QString h = QStringLiteral("Busy day");
        const QString b = QStringLiteral("Three calls, one review.");
        QTest::newRow("23:59 of its day") << h << b << berlin(1, 23, 59) << berlin(1, 23, 59) << true;
        // Asked almost a day before the time of storing, yet a hit: the day counts, not the time
        // elapsed.
        QTest::newRow("start of its day") << h << b << berlin(1, 23, 59) << berlin(1, 0, 0) << true;
        // One minute later is a miss, because midnight in Berlin lies between the two times.
        QTest::newRow("after midnight") << h << b << berlin(1, 23, 59) << berlin(2, 0, 0) << false;
        // The days must be equal. A briefing stored on the 2nd is not handed out on the 1st, so
        // checking only that it is not too old would fail.
        QTest::newRow("the day before") << h << b << berlin(2, 9, 0) << berlin(1, 23, 59) << false;
        // An empty body counts as no briefing, whereas the next row shows that an empty headline
        // is allowed.
        QTest::newRow("empty body") << h << QString() << berlin(1, 9, 0) << berlin(1, 9, 0) << false;
        QTest::newRow("empty headline") << QString() << b << berlin(1, 9, 0) << berlin(1, 9, 0) << true;
    }

    // With UTC days the rows would come out differently: 0:00 on 1 March in Berlin is still 28
    // February in UTC, so "start of its day" would miss, and 0:00 on 2 March is still 1 March, so
    // "after midnight" would hit.
    void briefingCache()
    {
        QFETCH(QString, headline);
        QFETCH(QString, body);
        QFETCH(QDateTime, storedAt);
        QFETCH(QDateTime, askedAt);
        QFETCH(bool, hit);
        // Midnight in Berlin is 23:00 UTC: a day boundary in UTC would differ.
        const Calendar calendar(kBerlin, QLocale(QLocale::German, QLocale::Germany));
        {
            AppSettings settings(*m_defaults, {});
            settings.storeMyDaySummary(headline, body, storedAt, calendar);
            // What is kept is the start of the day, not the moment of storing: 23:59 on 1 March
            // gives 0:00 on 1 March.
            QCOMPARE(settings.myDaySummaryDay(), calendar.startOfDay(storedAt));
        }
        // It lasts across launches.
        AppSettings settings(*m_defaults, {});
        const std::optional<MyDaySummary> cached = settings.cachedMyDaySummary(askedAt, calendar);
        QCOMPARE(cached.has_value(), hit);
        // Only a hit has a value to dereference; a miss ends with the check above.
        if (hit)
            QCOMPARE(*cached, (MyDaySummary { headline, body }));
    }

    // Every settings enumeration's stored texts, in case order.
    void storedTextsOfEveryCase()
    {
        using kelvo::test::storedTexts;
        // These texts are what settings files contain, so renaming one would make values already
        // stored unreadable and load as the default.
        QCOMPARE(storedTexts(allThemePreferences), QStringList({ "system", "light", "dark" }));
        QCOMPARE(storedTexts(allFallbackScreens), QStringList({ "today", "inbox" }));
        QCOMPARE(storedTexts(allCompletedTasksDisplays), QStringList({ "collapsedSection", "hidden" }));
        QCOMPARE(storedTexts(allDefaultSortings), QStringList({ "manual", "dueDate" }));
        QCOMPARE(storedTexts(allBadgeModes), QStringList({ "none", "today", "inboxAndToday" }));
        QCOMPARE(storedTexts(allAIProviderKinds), QStringList({ "claude", "openai" }));
        // The enumerator's own spelling is not accepted as stored text.
        QVERIFY(!aiProviderKindFromRaw(u"openAI"));
    }

    // Numbers count as Booleans here, 1 and 1.0 as true and 0 as false, but the text "true" does
    // not and gives the default, false.
    void storedShowsMyWeek_data()
    {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("Boolean true") << Stored(true) << true;
        QTest::newRow("Boolean false") << Stored(false) << false;
        QTest::newRow("missing") << Stored() << false;
        QTest::newRow("text true") << Stored(QStringLiteral("true")) << false;
        QTest::newRow("integer 1") << Stored(qint64(1)) << true;
        QTest::newRow("integer 0") << Stored(qint64(0)) << false;
        QTest::newRow("double 1") << Stored(1.0) << true;
    }

    // The direct reading and the loaded property agree on every stored kind.
    void storedShowsMyWeek()
    {
        QFETCH(Stored, stored);
        QFETCH(bool, expected);
        // An empty Stored stands for a missing key, so nothing is written for that row.
        if (stored)
            m_defaults->setValue(QStringLiteral("settings.showsMyWeek"), *stored);
        // Reads straight from the store, without an AppSettings object. It has to follow the same
        // conversions as loading, or the two would disagree about one file.
        QCOMPARE(AppSettings::storedShowsMyWeek(*m_defaults), expected);
        AppSettings settings(*m_defaults, {});
        QCOMPARE(settings.showsMyWeek(), expected);
    }

private:
    // Gives the same file each time, which is what lets a test close the store and reopen it with
    // its content.
    QString path() const { return m_dir.filePath(QStringLiteral("settings.json")); }

    // Declared before m_defaults so that it is destroyed after it: the store may still write its
    // file on destruction, and the directory must exist then.
    QTemporaryDir m_dir;
    // Held by pointer because init() and storedForms destroy the store and open a new one in the
    // middle of a run.
    std::unique_ptr<UserDefaults> m_defaults;
};

// Supplies main() with an application object. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
