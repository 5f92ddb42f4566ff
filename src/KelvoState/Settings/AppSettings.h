#pragma once

#include "AIKit/AIProviderKind.h"
#include "AIKit/MyDaySummary.h"
#include "KelvoState/Settings/SettingsEnums.h"

#include <QDateTime>
#include <QKeySequence>
#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace kelvo {

class AIService;
class Calendar;
class DSAccent;
class APIKeyStore;
class UserDefaults;

// Every user setting of the program, over a user-defaults domain, each under a
// key beginning with "settings.".
//
// Creation reads every key once: a missing key, a value of another kind (the
// text "false" for a Boolean) or a text that names no case gives the default;
// the sidebar width and the assistant's create limit are clamped to their
// ranges. Nothing is written at creation.
//
// Assigning a property stores it and writes its key at once, also when the
// value is the current one; an optional assigned none removes its key. Its
// change signal is emitted only when the value really changed. Assignments
// neither validate nor clamp: an out-of-range width is kept until the next
// creation clamps it.
//
// The store also derives a few values: the AI service for the chosen provider
// (cached until the provider, the user context or aiKeyVersion changes), the
// Microsoft client id to sign in with, the quick-capture shortcut and its text,
// the accent, and the cache of the day's My Day briefing.
//
// Main thread only. The domain must outlive the store.
class AppSettings final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSettings)

    Q_PROPERTY(bool restoresLastContext READ restoresLastContext WRITE setRestoresLastContext NOTIFY
            restoresLastContextChanged)
    Q_PROPERTY(kelvo::FallbackScreen fallbackScreen READ fallbackScreen WRITE setFallbackScreen NOTIFY
            fallbackScreenChanged)
    Q_PROPERTY(
        QString quickCaptureKey READ quickCaptureKey WRITE setQuickCaptureKey NOTIFY quickCaptureKeyChanged)
    Q_PROPERTY(qint64 quickCaptureModifiers READ quickCaptureModifiers WRITE setQuickCaptureModifiers NOTIFY
            quickCaptureModifiersChanged)
    Q_PROPERTY(kelvo::ThemePreference theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(QString accentID READ accentID WRITE setAccentID NOTIFY accentIDChanged)
    Q_PROPERTY(double sidebarWidth READ sidebarWidth WRITE setSidebarWidth NOTIFY sidebarWidthChanged)
    Q_PROPERTY(bool sidebarColored READ sidebarColored WRITE setSidebarColored NOTIFY sidebarColoredChanged)
    Q_PROPERTY(QString sidebarListsTintID READ sidebarListsTintID WRITE setSidebarListsTintID NOTIFY
            sidebarListsTintIDChanged)
    Q_PROPERTY(QString sidebarNotesTintID READ sidebarNotesTintID WRITE setSidebarNotesTintID NOTIFY
            sidebarNotesTintIDChanged)
    Q_PROPERTY(QString sidebarTagsTintID READ sidebarTagsTintID WRITE setSidebarTagsTintID NOTIFY
            sidebarTagsTintIDChanged)
    Q_PROPERTY(bool showsMyWeek READ showsMyWeek WRITE setShowsMyWeek NOTIFY showsMyWeekChanged)
    Q_PROPERTY(kelvo::CompletedTasksDisplay completedTasksDisplay READ completedTasksDisplay WRITE
            setCompletedTasksDisplay NOTIFY completedTasksDisplayChanged)
    Q_PROPERTY(kelvo::DefaultSorting defaultSorting READ defaultSorting WRITE setDefaultSorting NOTIFY
            defaultSortingChanged)
    Q_PROPERTY(kelvo::BadgeMode badgeMode READ badgeMode WRITE setBadgeMode NOTIFY badgeModeChanged)
    Q_PROPERTY(qint64 defaultReminderMinutes READ defaultReminderMinutes WRITE setDefaultReminderMinutes
            NOTIFY defaultReminderMinutesChanged)
    Q_PROPERTY(std::optional<QUuid> defaultNotebookID READ defaultNotebookID WRITE setDefaultNotebookID NOTIFY
            defaultNotebookIDChanged)
    Q_PROPERTY(QString microsoftClientID READ microsoftClientID WRITE setMicrosoftClientID NOTIFY
            microsoftClientIDChanged)
    Q_PROPERTY(std::optional<kelvo::AIProviderKind> aiProvider READ aiProvider WRITE setAIProvider NOTIFY
            aiProviderChanged)
    Q_PROPERTY(QString aiUserContext READ aiUserContext WRITE setAIUserContext NOTIFY aiUserContextChanged)
    Q_PROPERTY(qint64 aiAssistantCreateLimit READ aiAssistantCreateLimit WRITE setAIAssistantCreateLimit
            NOTIFY aiAssistantCreateLimitChanged)
    Q_PROPERTY(qint64 aiKeyVersion READ aiKeyVersion WRITE setAIKeyVersion NOTIFY aiKeyVersionChanged)
    Q_PROPERTY(QString myDaySummaryHeadline READ myDaySummaryHeadline WRITE setMyDaySummaryHeadline NOTIFY
            myDaySummaryHeadlineChanged)
    Q_PROPERTY(QString myDaySummaryBody READ myDaySummaryBody WRITE setMyDaySummaryBody NOTIFY
            myDaySummaryBodyChanged)
    Q_PROPERTY(std::optional<QDateTime> myDaySummaryDay READ myDaySummaryDay WRITE setMyDaySummaryDay NOTIFY
            myDaySummaryDayChanged)

public:
    // Makes the AI service of a chosen provider for the user's profile text;
    // none when no API key is stored for that provider.
    using AIServiceFactory = std::function<std::shared_ptr<const AIService>(
        AIProviderKind provider, const QString &userContext)>;

    // What the store calls in other parts of the program, installed by
    // start-up. An empty factory makes no service.
    struct Services
    {
        AIServiceFactory makeAIService;
    };

    // Loads every setting from `defaults`.
    explicit AppSettings(UserDefaults &defaults, Services services, QObject *parent = nullptr);
    ~AppSettings() override;

    UserDefaults &defaults() const { return m_defaults; }

    bool restoresLastContext() const { return m_restoresLastContext; }
    FallbackScreen fallbackScreen() const { return m_fallbackScreen; }
    // The key of the quick-capture shortcut as recorded; may be empty or longer
    // than one character.
    const QString &quickCaptureKey() const { return m_quickCaptureKey; }
    // Qt::KeyboardModifiers bits; the shortcut uses Ctrl, Alt, Shift and Meta.
    qint64 quickCaptureModifiers() const { return m_quickCaptureModifiers; }
    ThemePreference theme() const { return m_theme; }
    // As stored, not validated: accent() falls back to green.
    const QString &accentID() const { return m_accentID; }
    double sidebarWidth() const { return m_sidebarWidth; }
    bool sidebarColored() const { return m_sidebarColored; }
    const QString &sidebarListsTintID() const { return m_sidebarListsTintID; }
    const QString &sidebarNotesTintID() const { return m_sidebarNotesTintID; }
    const QString &sidebarTagsTintID() const { return m_sidebarTagsTintID; }
    bool showsMyWeek() const { return m_showsMyWeek; }
    CompletedTasksDisplay completedTasksDisplay() const { return m_completedTasksDisplay; }
    DefaultSorting defaultSorting() const { return m_defaultSorting; }
    BadgeMode badgeMode() const { return m_badgeMode; }
    // Minutes after midnight; not clamped.
    qint64 defaultReminderMinutes() const { return m_defaultReminderMinutes; }
    const std::optional<QUuid> &defaultNotebookID() const { return m_defaultNotebookID; }
    const QString &microsoftClientID() const { return m_microsoftClientID; }
    const std::optional<AIProviderKind> &aiProvider() const { return m_aiProvider; }
    const QString &aiUserContext() const { return m_aiUserContext; }
    qint64 aiAssistantCreateLimit() const { return m_aiAssistantCreateLimit; }
    // In memory only, 0 at creation. Raised by one whenever an API key is saved
    // or deleted, so that the next aiService() builds again.
    qint64 aiKeyVersion() const { return m_aiKeyVersion; }
    const QString &myDaySummaryHeadline() const { return m_myDaySummaryHeadline; }
    const QString &myDaySummaryBody() const { return m_myDaySummaryBody; }
    const std::optional<QDateTime> &myDaySummaryDay() const { return m_myDaySummaryDay; }

    void setRestoresLastContext(bool value);
    void setFallbackScreen(FallbackScreen value);
    void setQuickCaptureKey(const QString &value);
    void setQuickCaptureModifiers(qint64 value);
    void setTheme(ThemePreference value);
    // Writes the id, then applies its accent to the editor.
    void setAccentID(const QString &value);
    void setSidebarWidth(double value);
    void setSidebarColored(bool value);
    void setSidebarListsTintID(const QString &value);
    void setSidebarNotesTintID(const QString &value);
    void setSidebarTagsTintID(const QString &value);
    void setShowsMyWeek(bool value);
    void setCompletedTasksDisplay(CompletedTasksDisplay value);
    void setDefaultSorting(DefaultSorting value);
    void setBadgeMode(BadgeMode value);
    void setDefaultReminderMinutes(qint64 value);
    void setDefaultNotebookID(const std::optional<QUuid> &value);
    void setMicrosoftClientID(const QString &value);
    void setAIProvider(const std::optional<AIProviderKind> &value);
    void setAIUserContext(const QString &value);
    void setAIAssistantCreateLimit(qint64 value);
    // Not written anywhere; assigning the current value does nothing.
    void setAIKeyVersion(qint64 value);
    void setMyDaySummaryHeadline(const QString &value);
    void setMyDaySummaryBody(const QString &value);
    void setMyDaySummaryDay(const std::optional<QDateTime> &value);

    // Raises aiKeyVersion whenever `keys` has read its keys or changed one,
    // so that aiService() is built again with the key as stored. `keys` must
    // outlive the settings or be destroyed first.
    void followKeys(const APIKeyStore &keys);

    // The service for the chosen provider, or none when no provider is chosen
    // or no key is stored for it. Built on the first read and again only after
    // aiProvider, aiUserContext or aiKeyVersion changed (aiServiceInputsChanged);
    // a build that gave none is kept like any other.
    std::shared_ptr<const AIService> aiService() const;
    // The application id for Microsoft sign-in: the built-in one when the build
    // carries one, else microsoftClientID; spaces and tabs trimmed, line breaks
    // kept. May be empty.
    QString resolvedMicrosoftClientID() const;
    // Whether the stored client id holds nothing but spaces and tabs.
    bool isMicrosoftClientIDBlank() const;
    // Whether `text`, spaces and tabs around it aside, has the form of an
    // application (client) ID: a GUID of 32 hexadecimal digits in groups of
    // 8-4-4-4-12 joined by hyphens, without braces.
    static bool isWellFormedMicrosoftClientID(QStringView text);
    // The first character of quickCaptureKey ("n" when it is empty) with the
    // stored modifiers.
    QKeySequence quickCaptureShortcut() const;
    // The modifiers in the desktop's own text and the whole key in upper case:
    // "Ctrl+Shift+N" by default.
    QString quickCaptureDisplay() const;
    // The accent named by accentID; green when no accent has that id.
    const DSAccent &accent() const;

    // The briefing stored for the day of `date` in `calendar`, when its body is
    // not empty.
    std::optional<MyDaySummary> cachedMyDaySummary(const QDateTime &date, const Calendar &calendar) const;
    // Stores the briefing for the day of `date`: headline, body and the start
    // of that day, each assigned as above.
    void storeMyDaySummary(
        const QString &headline, const QString &body, const QDateTime &date, const Calendar &calendar);

    // The My Week flag as stored in `defaults`, for code without a store: read
    // as showsMyWeek() loads it, false when missing or not a Boolean or number.
    static bool storedShowsMyWeek(const UserDefaults &defaults);

Q_SIGNALS:
    void restoresLastContextChanged();
    void fallbackScreenChanged();
    void quickCaptureKeyChanged();
    void quickCaptureModifiersChanged();
    void themeChanged();
    void accentIDChanged();
    void sidebarWidthChanged();
    void sidebarColoredChanged();
    void sidebarListsTintIDChanged();
    void sidebarNotesTintIDChanged();
    void sidebarTagsTintIDChanged();
    void showsMyWeekChanged();
    void completedTasksDisplayChanged();
    void defaultSortingChanged();
    void badgeModeChanged();
    void defaultReminderMinutesChanged();
    void defaultNotebookIDChanged();
    void microsoftClientIDChanged();
    void aiProviderChanged();
    void aiUserContextChanged();
    void aiAssistantCreateLimitChanged();
    void aiKeyVersionChanged();
    void myDaySummaryHeadlineChanged();
    void myDaySummaryBodyChanged();
    void myDaySummaryDayChanged();
    // One of the inputs of aiService() changed: its next read may give another
    // service.
    void aiServiceInputsChanged();

private:
    template<typename T>
    bool store(T &field, const T &value, const QString &key);
    template<typename T>
    void assign(T &field, const T &value, const QString &key, void (AppSettings::*changed)());

    UserDefaults &m_defaults;
    Services m_services;

    // The defaults: loading keeps these for what the domain does not hold.
    bool m_restoresLastContext = true;
    FallbackScreen m_fallbackScreen = FallbackScreen::today;
    QString m_quickCaptureKey = QStringLiteral("n");
    qint64 m_quickCaptureModifiers = (Qt::ControlModifier | Qt::ShiftModifier).toInt();
    ThemePreference m_theme = ThemePreference::system;
    QString m_accentID = QStringLiteral("green");
    double m_sidebarWidth = 220;
    bool m_sidebarColored = true;
    QString m_sidebarListsTintID = QStringLiteral("mint");
    QString m_sidebarNotesTintID = QStringLiteral("sand");
    QString m_sidebarTagsTintID = QStringLiteral("lavender");
    bool m_showsMyWeek = false;
    CompletedTasksDisplay m_completedTasksDisplay = CompletedTasksDisplay::collapsedSection;
    DefaultSorting m_defaultSorting = DefaultSorting::manual;
    BadgeMode m_badgeMode = BadgeMode::today;
    qint64 m_defaultReminderMinutes = 540; // 09:00
    std::optional<QUuid> m_defaultNotebookID;
    QString m_microsoftClientID;
    std::optional<AIProviderKind> m_aiProvider;
    QString m_aiUserContext;
    qint64 m_aiAssistantCreateLimit = 10;
    qint64 m_aiKeyVersion = 0;
    QString m_myDaySummaryHeadline;
    QString m_myDaySummaryBody;
    std::optional<QDateTime> m_myDaySummaryDay;

    // The AI service cache and the inputs it was built from; -1 makes the
    // first read build.
    mutable std::shared_ptr<const AIService> m_cachedAIService;
    mutable qint64 m_cachedAIKeyVersion = -1;
    mutable std::optional<AIProviderKind> m_cachedAIProvider;
    mutable QString m_cachedAIUserContext;
};

} // namespace kelvo
