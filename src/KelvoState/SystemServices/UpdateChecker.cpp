/*
 * Fetches the current release record and turns it into state that can be shown: an offer, the
 * outcome of a manual check, or the reason it failed. Both checks go through fetch(), which
 * returns a record or the reason there is none; the automatic check drops that reason, the manual
 * one passes it to fail(). State changes go through the setters and fail(), which signal real
 * changes and keep status and reason in step. The checks are coroutines and test a QPointer after
 * the request before they touch members.
 */
#include "KelvoState/SystemServices/UpdateChecker.h"

#include "KelvoState/SystemServices/HttpTransport.h"
#include "KelvoState/SystemServices/OperatingSystemVersion.h"
#include "PersistenceKit/AppVersion.h"
#include "PersistenceKit/UserDefaults.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDesktopServices>
#include <QPointer>

namespace kelvo {

namespace {

// The network library's description as a sentence of its own.
QString sentence(const QString &text)
{
    // The text is placed in front of another sentence, so it needs its full stop: "Host not found"
    // becomes "Host not found.", while blank text stays empty.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.endsWith(u'.'))
        return trimmed;
    return trimmed + u'.';
}

// Shared by fetch() and checkManually(), so that an undecodable body and a record that cannot be
// judged read the same to the user.
QString unreadableAnswer()
{
    return QCoreApplication::translate("UpdateChecker",
        "The update service answered, but not with a release this program can read. Try again later.");
}

} // namespace

UpdateChecker::Environment UpdateChecker::Environment::standard()
{
    return { bundleShortVersion(), OperatingSystemVersion::current(),
        [](const QUrl &url) { QDesktopServices::openUrl(url); } };
}

QUrl UpdateChecker::defaultAppVersionURL()
{
    return QUrl(QStringLiteral("https://kelvo.app/api/app-version"));
}

UpdateChecker::UpdateChecker(
    UserDefaults &defaults, HttpTransport &transport, Environment environment, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_transport(transport)
    , m_environment(std::move(environment))
{ }

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::setAvailableUpdate(const std::optional<AppUpdateInfo> &update)
{
    if (m_availableUpdate == update)
        return;
    m_availableUpdate = update;
    Q_EMIT availableUpdateChanged();
}

void UpdateChecker::setManualCheckStatus(const std::optional<ManualCheckStatus> &status)
{
    if (m_manualCheckStatus == status)
        return;
    m_manualCheckStatus = status;
    // The reason belongs to the failed status alone. Having no status counts as not failed, so
    // clearing the status drops the reason too, before listeners are told.
    if (status != ManualCheckStatus::failed)
        m_failureReason.clear();
    Q_EMIT manualCheckStatusChanged();
}

// Compares the reason as well as the status: a second failure for another reason has to be
// signalled, and setManualCheckStatus(), which looks at the status alone, would stay silent.
void UpdateChecker::fail(const QString &reason)
{
    if (m_manualCheckStatus == ManualCheckStatus::failed && m_failureReason == reason)
        return;
    m_failureReason = reason;
    m_manualCheckStatus = ManualCheckStatus::failed;
    Q_EMIT manualCheckStatusChanged();
}

void UpdateChecker::setChecking(bool checking)
{
    if (m_isChecking == checking)
        return;
    m_isChecking = checking;
    // This signal also resumes the manual checks that wait for it in checkManually().
    Q_EMIT isCheckingChanged();
}

std::optional<QUrl> UpdateChecker::requestURL() const
{
    QUrl url = defaultAppVersionURL();
    if (const std::optional<QString> configured = m_defaults.textValue(appVersionURLKey)) {
        // Any text that reads as a URL replaces the default, a relative one
        // (a bare word) too; it then fails for want of https.
        const QUrl parsed(*configured, QUrl::StrictMode);
        if (!configured->isEmpty() && parsed.isValid())
            url = parsed;
    }
    if (url.scheme() != u"https")
        return std::nullopt;
    return url;
}

QCoro::Task<std::optional<AppUpdateInfo>> UpdateChecker::fetchUpdateInfo()
{
    co_return (co_await fetch()).record;
}

QCoro::Task<UpdateChecker::Fetched> UpdateChecker::fetch()
{
    const std::optional<QUrl> url = requestURL();
    if (!url) {
        co_return Fetched { std::nullopt,
            tr("The update address set for this program is not a secure (https) address, so it was not asked.") };
    }

    HttpRequest request;
    request.url = *url;
    request.timeout = requestTimeout;
    // An answer kept in a cache could name an earlier release as the current one.
    request.bypassCache = true;
    // Nothing of this object is used after this wait; the callers check whether it still exists.
    const HttpResult result = co_await m_transport.send(std::move(request));
    if (!result) {
        co_return Fetched { std::nullopt,
            tr("The update service could not be reached: %1 Check that this computer is connected to the "
               "internet, then try again.")
                .arg(sentence(result.error().message)) };
    }
    if (!result.response().status)
        co_return Fetched { std::nullopt, unreadableAnswer() };
    const int status = *result.response().status;
    // Everything outside 200-299 is a failure: 503 is told as a passing error, 404 as a refusal,
    // and so is a 3xx status that gets this far.
    if (status < 200 || status > 299) {
        co_return Fetched { std::nullopt,
            status >= 500 ? tr("The update service answered with an error (status %1). It may be busy or down "
                               "for a while; try again later.")
                                .arg(status)
                          : tr("The update service refused the request (status %1).").arg(status) };
    }
    std::optional<AppUpdateInfo> record = AppUpdateInfo::decode(result.response().body);
    if (!record)
        co_return Fetched { std::nullopt, unreadableAnswer() };
    co_return Fetched { std::move(record), QString() };
}

// Leaves isChecking alone, so a manual check started meanwhile sends its own request instead of
// joining this one.
QCoro::Task<> UpdateChecker::checkAutomatically()
{
    QPointer<UpdateChecker> self(this);
    const std::optional<AppUpdateInfo> record = co_await fetchUpdateInfo();
    if (!self || !record)
        co_return;
    // Read after the wait, so a version the user skipped while the request ran is honoured.
    const std::optional<QString> skipped = m_defaults.textValue(skippedVersionKey);
    if (record->isApplicable(m_environment.currentVersion, skipped, m_environment.osVersion))
        setAvailableUpdate(record);
}

QCoro::Task<> UpdateChecker::checkManually()
{
    if (m_isChecking) {
        // Share the running check: the service is asked once and its outcome
        // is reported once.
        co_await qCoro(this, &UpdateChecker::isCheckingChanged);
        co_return;
    }
    QPointer<UpdateChecker> self(this);
    setChecking(true);
    Fetched fetched = co_await fetch();
    if (!self)
        co_return;
    const std::optional<AppUpdateInfo> &record = fetched.record;
    // An answer that cannot be judged (no readable version, a download
    // address that is not https) is a failure, not "up to date".
    if (!record || !record->isReadable()) {
        // A record that decoded but is not readable brought no reason with it, hence the general
        // text.
        fail(record ? unreadableAnswer() : fetched.failureReason);
    } else {
        if (record->isApplicable(m_environment.currentVersion, std::nullopt, m_environment.osVersion))
            setAvailableUpdate(record);
        // An offer that is still shown stands for the result.
        if (!m_availableUpdate)
            setManualCheckStatus(ManualCheckStatus::upToDate);
    }
    // Comes last: it resumes the checks that joined this one, and they should find the outcome
    // already set.
    setChecking(false);
}

void UpdateChecker::downloadUpdate()
{
    // Only an https address is ever offered; checked again before it leaves
    // the program.
    if (m_availableUpdate && m_availableUpdate->dmgURL.scheme() == u"https" && m_environment.openURL)
        m_environment.openURL(m_availableUpdate->dmgURL);
    // The offer is cleared whether or not an address was opened.
    setAvailableUpdate(std::nullopt);
}

void UpdateChecker::skipThisVersion()
{
    // Has to precede the clearing below, which drops the version stored here. Without an offer,
    // the version skipped earlier stays.
    if (m_availableUpdate)
        m_defaults.setText(skippedVersionKey, m_availableUpdate->version);
    setAvailableUpdate(std::nullopt);
}

} // namespace kelvo
