/*
 * Keeps user settings in member fields that are loaded from a UserDefaults domain at construction
 * and written back through the same key constants. Reads after that come from the fields, so a
 * change made directly in the domain is not noticed. Persisted setters pass through store(), which
 * picks the write() overload by the field's type and tells whether the value differed; assign()
 * adds the signal. The inputs of the AI service raise a second, shared signal, and aiService()
 * compares them with the copies it cached to decide whether to build again. The remaining methods
 * derive values from the fields at each call.
 */
#include "KelvoState/Settings/AppSettings.h"

#include "AIKit/AIService.h"
#include "AIKit/APIKeyStore.h"
#include "DesignSystem/DSAccent.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/RawValue.h"
#include "PersistenceKit/UserDefaults.h"
#include "PersistenceKit/UuidString.h"


namespace kelvo {

namespace {

// The key texts are the stored format: loading and saving share these constants, and after a
// change of text the value saved under the old key is no longer read, so the setting falls back to
// its default.
const QString kRestoresLastContext = QStringLiteral("settings.restoresLastContext");
const QString kFallbackScreen = QStringLiteral("settings.fallbackScreen");
const QString kQuickCaptureKey = QStringLiteral("settings.quickCapture.key");
const QString kQuickCaptureModifiers = QStringLiteral("settings.quickCapture.modifiers");
const QString kTheme = QStringLiteral("settings.theme");
const QString kAccent = QStringLiteral("settings.accent");
const QString kSidebarWidth = QStringLiteral("settings.sidebarWidth");
const QString kSidebarColored = QStringLiteral("settings.sidebar.colored");
const QString kSidebarListsTint = QStringLiteral("settings.sidebar.listsTint");
const QString kSidebarNotesTint = QStringLiteral("settings.sidebar.notesTint");
const QString kSidebarTagsTint = QStringLiteral("settings.sidebar.tagsTint");
const QString kShowsMyWeek = QStringLiteral("settings.showsMyWeek");
const QString kCompletedTasks = QStringLiteral("settings.completedTasks");
const QString kDefaultSorting = QStringLiteral("settings.defaultSorting");
const QString kBadgeMode = QStringLiteral("settings.badgeMode");
const QString kDefaultReminderMinutes = QStringLiteral("settings.defaultReminderMinutes");
const QString kDefaultNotebook = QStringLiteral("settings.defaultNotebook");
const QString kMicrosoftClientID = QStringLiteral("settings.microsoft.clientID");
const QString kAIProvider = QStringLiteral("settings.ai.provider");
const QString kAIUserContext = QStringLiteral("settings.ai.userContext");
const QString kAIAssistantCreateLimit = QStringLiteral("settings.ai.assistantCreateLimit");
// These three keys together hold one briefing. They are written one after another by
// storeMyDaySummary() and judged together by cachedMyDaySummary().
const QString kMyDayHeadline = QStringLiteral("settings.ai.myDay.headline");
const QString kMyDayBody = QStringLiteral("settings.ai.myDay.body");
const QString kMyDayDay = QStringLiteral("settings.ai.myDay.day");

// A build may carry the Microsoft application id it signs in with; this one
// does not, so sign-in uses the id the user enters.
constexpr QStringView kBuiltInMicrosoftClientID;

// The modifiers a shortcut can hold; other bits of the stored set are ignored.
constexpr Qt::KeyboardModifiers kShortcutModifiers
    = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;

// Spaces (any Unicode space separator) and tabs, not line breaks.
bool isNarrowWhitespace(QChar c)
{
    // A tab has the category of a control character, not of a space separator, so it needs its own
    // test. Line feeds are control characters too and stay outside, while a no-break space is a
    // separator and counts as whitespace.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Narrows a half-open range from both ends and copies only what is left. For two spaces, "ab" and
// a tab, the size is 5, begin stops at 2 and end at 4, which gives the 2 characters "ab".
QString trimNarrowWhitespace(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isNarrowWhitespace(text[begin]))
        ++begin;
    // The bound is begin, not 0: in a text of whitespace alone the first loop has already reached
    // end, so this one does not run and the slice has length 0.
    while (end > begin && isNarrowWhitespace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

// The case named by the text stored under `key`; none when the key holds no
// text or a text that names no case.
template<typename E>
std::optional<E> readCase(const UserDefaults &defaults, const QString &key)
{
    // A missing text and an unknown case both come back as none, so the caller's value_or() treats
    // them alike and a name this build does not know cannot stop the loading.
    const std::optional<QString> raw = defaults.textValue(key);
    return raw ? enumFromRawValue<E>(*raw) : std::nullopt;
}

// The typed write of each kind of property; an optional that is none removes
// its key.
void write(UserDefaults &defaults, const QString &key, bool value)
{
    defaults.setBool(key, value);
}

void write(UserDefaults &defaults, const QString &key, qint64 value)
{
    defaults.setInteger(key, value);
}

void write(UserDefaults &defaults, const QString &key, double value)
{
    defaults.setDouble(key, value);
}

void write(UserDefaults &defaults, const QString &key, const QString &value)
{
    defaults.setText(key, value);
}

// Enums are stored by the text of rawValue(), which readCase() turns back into a case. The
// constraint limits the template to enum types; an optional enum is not one and needs its own
// overload.
template<typename E>
requires std::is_enum_v<E>
void write(UserDefaults &defaults, const QString &key, E value)
{
    defaults.setText(key, rawValue(value));
}

// None is expressed by the absence of the key, which the constructor reads back as none; no
// placeholder text is stored.
void write(UserDefaults &defaults, const QString &key, const std::optional<QUuid> &value)
{
    if (value)
        defaults.setText(key, uuidString(*value));
    else
        defaults.remove(key);
}

void write(UserDefaults &defaults, const QString &key, const std::optional<AIProviderKind> &value)
{
    if (value)
        defaults.setText(key, rawValue(*value));
    else
        defaults.remove(key);
}

void write(UserDefaults &defaults, const QString &key, const std::optional<QDateTime> &value)
{
    if (value)
        defaults.setDate(key, *value);
    else
        defaults.remove(key);
}

} // namespace

// The member initializers in the class run before this body, so each value_or() receives the
// field's own default and writes it back when the domain gives nothing. Fields are set directly
// instead of through the setters, so loading neither writes to the domain nor emits signals.
AppSettings::AppSettings(UserDefaults &defaults, Services services, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_services(std::move(services))
{
    const UserDefaults &d = m_defaults;
    m_restoresLastContext = d.boolValue(kRestoresLastContext).value_or(m_restoresLastContext);
    m_fallbackScreen = readCase<FallbackScreen>(d, kFallbackScreen).value_or(m_fallbackScreen);
    m_quickCaptureKey = d.textValue(kQuickCaptureKey).value_or(m_quickCaptureKey);
    m_quickCaptureModifiers = d.integerValue(kQuickCaptureModifiers).value_or(m_quickCaptureModifiers);
    m_theme = readCase<ThemePreference>(d, kTheme).value_or(m_theme);
    m_accentID = d.textValue(kAccent).value_or(m_accentID);
    m_sidebarWidth = d.doubleValue(kSidebarWidth).value_or(m_sidebarWidth);
    m_sidebarColored = d.boolValue(kSidebarColored).value_or(m_sidebarColored);
    m_sidebarListsTintID = d.textValue(kSidebarListsTint).value_or(m_sidebarListsTintID);
    m_sidebarNotesTintID = d.textValue(kSidebarNotesTint).value_or(m_sidebarNotesTintID);
    m_sidebarTagsTintID = d.textValue(kSidebarTagsTint).value_or(m_sidebarTagsTintID);
    m_showsMyWeek = d.boolValue(kShowsMyWeek).value_or(m_showsMyWeek);
    m_completedTasksDisplay
        = readCase<CompletedTasksDisplay>(d, kCompletedTasks).value_or(m_completedTasksDisplay);
    m_defaultSorting = readCase<DefaultSorting>(d, kDefaultSorting).value_or(m_defaultSorting);
    m_badgeMode = readCase<BadgeMode>(d, kBadgeMode).value_or(m_badgeMode);
    m_defaultReminderMinutes = d.integerValue(kDefaultReminderMinutes).value_or(m_defaultReminderMinutes);
    // The field has no default to fall back on: without a stored text it stays none, and a text
    // that uuidFromString() does not accept makes it none as well.
    if (const std::optional<QString> notebook = d.textValue(kDefaultNotebook))
        m_defaultNotebookID = uuidFromString(*notebook);
    m_microsoftClientID = d.textValue(kMicrosoftClientID).value_or(m_microsoftClientID);
    if (const std::optional<QString> provider = d.textValue(kAIProvider))
        m_aiProvider = aiProviderKindFromRaw(*provider);
    m_aiUserContext = d.textValue(kAIUserContext).value_or(m_aiUserContext);
    m_aiAssistantCreateLimit = d.integerValue(kAIAssistantCreateLimit).value_or(m_aiAssistantCreateLimit);
    m_myDaySummaryHeadline = d.textValue(kMyDayHeadline).value_or(m_myDaySummaryHeadline);
    m_myDaySummaryBody = d.textValue(kMyDayBody).value_or(m_myDaySummaryBody);
    // No value_or() here: the field is itself optional, and a missing date means that no briefing
    // is stored.
    m_myDaySummaryDay = d.dateValue(kMyDayDay);

    // The only ranges; assignments keep any value until the next launch.
    if (m_sidebarWidth <= 200)
        m_sidebarWidth = 200;
    else if (m_sidebarWidth > 420)
        m_sidebarWidth = 420;
    // Only the fields are corrected; the domain keeps the stored number until the next assignment.
    // A stored width of 180 loads as 200 and one of 500 as 420; a stored limit of 0 loads as 1 and
    // one of 40 as 25.
    m_aiAssistantCreateLimit = std::clamp<qint64>(m_aiAssistantCreateLimit, 1, 25);
}

AppSettings::~AppSettings() = default;

// Sets the field and writes its key without emitting, for setters that have more than one signal
// to send. T is deduced from both the field and the value, so they must have the same type, and
// that type selects the write() overload.
template<typename T>
bool AppSettings::store(T &field, const T &value, const QString &key)
{
    // Compared before the assignment, since afterwards the two would be equal and no change would
    // ever be reported.
    const bool changed = !(field == value);
    field = value;
    // Written even when nothing changed: a setting that so far came from its default gets a key of
    // its own once it is assigned, and later launches read that value.
    write(m_defaults, key, field);
    return changed;
}

template<typename T>
void AppSettings::assign(T &field, const T &value, const QString &key, void (AppSettings::*changed)())
{
    // The signal comes after the field and the domain are both up to date, so a slot that calls
    // the getter sees the new value.
    if (store(field, value, key))
        Q_EMIT(this->*changed)();
}

void AppSettings::setRestoresLastContext(bool value)
{
    assign(m_restoresLastContext, value, kRestoresLastContext, &AppSettings::restoresLastContextChanged);
}

void AppSettings::setFallbackScreen(FallbackScreen value)
{
    assign(m_fallbackScreen, value, kFallbackScreen, &AppSettings::fallbackScreenChanged);
}

void AppSettings::setQuickCaptureKey(const QString &value)
{
    assign(m_quickCaptureKey, value, kQuickCaptureKey, &AppSettings::quickCaptureKeyChanged);
}

// The number is stored whole, with bits the shortcut does not use; quickCaptureShortcut() and
// quickCaptureDisplay() mask it when they read it.
void AppSettings::setQuickCaptureModifiers(qint64 value)
{
    assign(
        m_quickCaptureModifiers, value, kQuickCaptureModifiers, &AppSettings::quickCaptureModifiersChanged);
}

void AppSettings::setTheme(ThemePreference value)
{
    assign(m_theme, value, kTheme, &AppSettings::themeChanged);
}

void AppSettings::setAccentID(const QString &value)
{
    const bool changed = store(m_accentID, value, kAccent);
    if (changed)
        Q_EMIT accentIDChanged();
}

void AppSettings::setSidebarWidth(double value)
{
    assign(m_sidebarWidth, value, kSidebarWidth, &AppSettings::sidebarWidthChanged);
}

void AppSettings::setSidebarColored(bool value)
{
    assign(m_sidebarColored, value, kSidebarColored, &AppSettings::sidebarColoredChanged);
}

void AppSettings::setSidebarListsTintID(const QString &value)
{
    assign(m_sidebarListsTintID, value, kSidebarListsTint, &AppSettings::sidebarListsTintIDChanged);
}

void AppSettings::setSidebarNotesTintID(const QString &value)
{
    assign(m_sidebarNotesTintID, value, kSidebarNotesTint, &AppSettings::sidebarNotesTintIDChanged);
}

void AppSettings::setSidebarTagsTintID(const QString &value)
{
    assign(m_sidebarTagsTintID, value, kSidebarTagsTint, &AppSettings::sidebarTagsTintIDChanged);
}

void AppSettings::setShowsMyWeek(bool value)
{
    assign(m_showsMyWeek, value, kShowsMyWeek, &AppSettings::showsMyWeekChanged);
}

void AppSettings::setCompletedTasksDisplay(CompletedTasksDisplay value)
{
    assign(m_completedTasksDisplay, value, kCompletedTasks, &AppSettings::completedTasksDisplayChanged);
}

void AppSettings::setDefaultSorting(DefaultSorting value)
{
    assign(m_defaultSorting, value, kDefaultSorting, &AppSettings::defaultSortingChanged);
}

void AppSettings::setBadgeMode(BadgeMode value)
{
    assign(m_badgeMode, value, kBadgeMode, &AppSettings::badgeModeChanged);
}

void AppSettings::setDefaultReminderMinutes(qint64 value)
{
    assign(m_defaultReminderMinutes, value, kDefaultReminderMinutes,
        &AppSettings::defaultReminderMinutesChanged);
}

void AppSettings::setDefaultNotebookID(const std::optional<QUuid> &value)
{
    assign(m_defaultNotebookID, value, kDefaultNotebook, &AppSettings::defaultNotebookIDChanged);
}

// Stored exactly as entered, spaces included. Trimming is left to the methods that read it, so the
// getter returns the user's own text.
void AppSettings::setMicrosoftClientID(const QString &value)
{
    assign(m_microsoftClientID, value, kMicrosoftClientID, &AppSettings::microsoftClientIDChanged);
}

void AppSettings::setAIProvider(const std::optional<AIProviderKind> &value)
{
    if (store(m_aiProvider, value, kAIProvider)) {
        // The property's own signal goes first, then the shared one, so that a listener interested
        // in the service needs to connect only to aiServiceInputsChanged.
        Q_EMIT aiProviderChanged();
        Q_EMIT aiServiceInputsChanged();
    }
}

void AppSettings::setAIUserContext(const QString &value)
{
    if (store(m_aiUserContext, value, kAIUserContext)) {
        Q_EMIT aiUserContextChanged();
        Q_EMIT aiServiceInputsChanged();
    }
}

void AppSettings::setAIAssistantCreateLimit(qint64 value)
{
    assign(m_aiAssistantCreateLimit, value, kAIAssistantCreateLimit,
        &AppSettings::aiAssistantCreateLimitChanged);
}

// Does not use store(), because the version has no key and must start at 0 in each run. It only
// has to differ from the version the cached service was built with.
void AppSettings::setAIKeyVersion(qint64 value)
{
    if (m_aiKeyVersion == value)
        return;
    // Assigned before the signals, so a slot that calls aiService() at once already finds a
    // version that differs from the cached one and gets a new build.
    m_aiKeyVersion = value;
    Q_EMIT aiKeyVersionChanged();
    Q_EMIT aiServiceInputsChanged();
}

void AppSettings::setMyDaySummaryHeadline(const QString &value)
{
    assign(m_myDaySummaryHeadline, value, kMyDayHeadline, &AppSettings::myDaySummaryHeadlineChanged);
}

void AppSettings::setMyDaySummaryBody(const QString &value)
{
    assign(m_myDaySummaryBody, value, kMyDayBody, &AppSettings::myDaySummaryBodyChanged);
}

void AppSettings::setMyDaySummaryDay(const std::optional<QDateTime> &value)
{
    assign(m_myDaySummaryDay, value, kMyDayDay, &AppSettings::myDaySummaryDayChanged);
}

// Needs one call for each key store: a second call with the same one would add a second pair of
// connections and raise the version twice for each event.
void AppSettings::followKeys(const APIKeyStore &keys)
{
    // Reads the current version when the signal arrives, not when the connection is made, so
    // successive events count up: 0, 1, 2. Passing this as the context object ends the connections
    // when the settings are destroyed.
    const auto raise = [this] { setAIKeyVersion(m_aiKeyVersion + 1); };
    connect(&keys, &APIKeyStore::loaded, this, raise);
    connect(&keys, &APIKeyStore::keyChanged, this, raise);
}

// Compares the three inputs with those of the last build instead of listening to signals, so it is
// correct at any moment, also inside a slot. The cache fields are mutable because this const read
// fills them. A caller that still holds an earlier service keeps it alive through its shared
// pointer after the cache has moved on.
std::shared_ptr<const AIService> AppSettings::aiService() const
{
    // On the first read the cached version is -1 and the current one 0, so the test fails and a
    // build follows, even with no provider chosen.
    if (m_aiKeyVersion == m_cachedAIKeyVersion && m_aiProvider == m_cachedAIProvider
        && m_aiUserContext == m_cachedAIUserContext)
        return m_cachedAIService;

    // The inputs are recorded whether or not a service results, so a build that gives none is not
    // repeated at each read. They are recorded before the factory runs: a nested aiService() call
    // from it would return none instead of recursing.
    m_cachedAIKeyVersion = m_aiKeyVersion;
    m_cachedAIProvider = m_aiProvider;
    m_cachedAIUserContext = m_aiUserContext;
    m_cachedAIService = nullptr;
    if (m_aiProvider && m_services.makeAIService)
        m_cachedAIService = m_services.makeAIService(*m_aiProvider, m_aiUserContext);
    return m_cachedAIService;
}

QString AppSettings::resolvedMicrosoftClientID() const
{
    // Trimmed before the test, so a built-in id of nothing but spaces counts as absent and the
    // user's id is used.
    const QString builtIn = trimNarrowWhitespace(kBuiltInMicrosoftClientID);
    if (!builtIn.isEmpty())
        return builtIn;
    return trimNarrowWhitespace(m_microsoftClientID);
}

// Looks at the user's id alone, so it can be true while resolvedMicrosoftClientID() still returns
// a built-in one. A line break is not trimmed and makes the text not blank.
bool AppSettings::isMicrosoftClientIDBlank() const
{
    return trimNarrowWhitespace(m_microsoftClientID).isEmpty();
}

bool AppSettings::isWellFormedMicrosoftClientID(QStringView text)
{
    // Trims just as resolvedMicrosoftClientID() does, so an id pasted with a space at its end is
    // judged by the text that sign-in would use.
    return uuidFromString(trimNarrowWhitespace(text)).has_value();
}

QKeySequence AppSettings::quickCaptureShortcut() const
{
    // Decoded to whole code points, so a character outside the basic plane, which takes two
    // QChars, is taken as one and not cut in half.
    const QList<uint> characters = m_quickCaptureKey.toUcs4();
    const char32_t key = characters.isEmpty() ? U'n' : characters.first();
    // Qt names a character key by its upper-case form.
    const auto modifiers = Qt::KeyboardModifiers::fromInt(int(m_quickCaptureModifiers)) & kShortcutModifiers;
    // By default the key is "n", U+006E; its upper-case form U+004E is the value of Qt::Key_N,
    // which gives Ctrl+Shift+N.
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(QChar::toUpper(key))));
}

QString AppSettings::quickCaptureDisplay() const
{
    // Qt spells the modifiers of a combination without a key as "Ctrl+Shift+",
    // translated and in the desktop's order.
    const auto modifiers = Qt::KeyboardModifiers::fromInt(int(m_quickCaptureModifiers)) & kShortcutModifiers;
    QString text = QKeySequence(QKeyCombination(modifiers, Qt::Key(0))).toString(QKeySequence::NativeText);
    // Without a key the trailing separator would be left hanging: "Ctrl+Shift+" becomes
    // "Ctrl+Shift". With a key, the plus stays to join the two parts.
    if (m_quickCaptureKey.isEmpty() && text.endsWith(u'+'))
        text.chop(1);
    return text + m_quickCaptureKey.toUpper();
}

// Looked up anew at each call, so it follows setAccentID() with no cached accent to renew.
const DSAccent &AppSettings::accent() const
{
    return DSAccent::accent(m_accentID);
}

std::optional<MyDaySummary> AppSettings::cachedMyDaySummary(
    const QDateTime &date, const Calendar &calendar) const
{
    // The day is tested first because the last condition dereferences it. An empty body means no
    // briefing even when a headline is stored, and a briefing of another day is passed over but
    // not deleted.
    if (!m_myDaySummaryDay || m_myDaySummaryBody.isEmpty() || !calendar.isSameDay(*m_myDaySummaryDay, date))
        return std::nullopt;
    return MyDaySummary { m_myDaySummaryHeadline, m_myDaySummaryBody };
}

void AppSettings::storeMyDaySummary(
    const QString &headline, const QString &body, const QDateTime &date, const Calendar &calendar)
{
    // Each setter writes and may emit on its own, so a slot on the headline's signal still sees
    // the earlier body and day. The day comes last: when its signal arrives, all three belong
    // together. A second briefing for the same day, in the same calendar, leaves the day equal and
    // does not emit that signal, so replaced text is announced by the headline and body signals.
    setMyDaySummaryHeadline(headline);
    setMyDaySummaryBody(body);
    setMyDaySummaryDay(calendar.startOfDay(date));
}

// Needs no AppSettings object, so its false repeats the initial value of m_showsMyWeek by hand;
// the two must be changed together, or they would disagree when the key is missing.
bool AppSettings::storedShowsMyWeek(const UserDefaults &defaults)
{
    // The same reading as the loaded property's, so that both agree on a
    // number written by hand or by another build.
    return defaults.boolValue(kShowsMyWeek).value_or(false);
}

} // namespace kelvo
