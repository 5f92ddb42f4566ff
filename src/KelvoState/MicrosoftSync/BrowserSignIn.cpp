/*
 * Runs one browser sign-in as a coroutine. authenticate() opens the authorize URL and suspends on
 * a shared Pending record; a callback, the timer, a cancel or the destructor later stores the
 * outcome there and resumes it. m_pending marks the sign-in being waited on and is cleared before
 * the coroutine resumes, so whatever comes second finds nothing left to end. Program arguments
 * come in through handleArguments(), which filters by scheme, and reach handleCallback(), which
 * compares the state.
 */
#include "KelvoState/MicrosoftSync/BrowserSignIn.h"

#include "PersistenceKit/Logging.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QUrlQuery>

#include <coroutine>

namespace kelvo {

namespace {

QString queryItem(const QUrl &url, const QString &name)
{
    // Decoded in full, so that two URLs that encode the same value differently still compare
    // equal: "a%2Db" and "a-b" are one state.
    return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded);
}

// What may be written to the log of a callback URL: never its query.
QString loggable(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace

// The sign-in being waited on and the coroutine that waits for it.
struct BrowserSignIn::Pending
{
    QUrl authorizeURL;
    QString scheme;
    QString state;
    std::optional<GraphResult<QUrl>> result;
    std::coroutine_handle<> waiter;

    // The first outcome wins; a later one is dropped. The handle is taken out of waiter before
    // resume(), because the resumed coroutine may run to its end and give up its reference to this
    // record.
    void finish(GraphResult<QUrl> outcome)
    {
        if (result)
            return;
        result = std::move(outcome);
        if (const std::coroutine_handle<> resumed = std::exchange(waiter, {}))
            resumed.resume();
    }

    auto operator co_await()
    {
        struct Awaiter
        {
            Pending &pending;
            bool await_ready() const noexcept { return pending.result.has_value(); }
            void await_suspend(std::coroutine_handle<> handle) { pending.waiter = handle; }
            GraphResult<QUrl> await_resume() const { return *pending.result; }
        };
        return Awaiter { *this };
    }
};

BrowserSignIn::BrowserSignIn(QObject *parent)
    : QObject(parent)
    , m_openBrowser([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &BrowserSignIn::cancel);
}

BrowserSignIn::~BrowserSignIn()
{
    // The waiting coroutine resumes with a cancel; it must not find a
    // half-destroyed object, so nothing of ours is touched after this.
    if (std::shared_ptr<Pending> pending = std::exchange(m_pending, {}))
        pending->finish(GraphError::signInCancelled());
}

MicrosoftAuthenticator::WebAuthentication BrowserSignIn::webAuthentication()
{
    return [self = QPointer<BrowserSignIn>(this)](QUrl url, QString scheme) -> QCoro::Task<GraphResult<QUrl>> {
        // The inner lambda captures nothing, so its coroutine does not depend on a closure that is
        // gone after this statement.
        if (!self)
            return []() -> QCoro::Task<GraphResult<QUrl>> { co_return GraphError::signInCancelled(); }();
        return self->authenticate(std::move(url), std::move(scheme));
    };
}

QUrl BrowserSignIn::waitingURL() const
{
    return m_pending ? m_pending->authorizeURL : QUrl();
}

QCoro::Task<GraphResult<QUrl>> BrowserSignIn::authenticate(QUrl authorizeURL, QString callbackScheme)
{
    // Only web pages are handed to the desktop.
    const QString scheme = authorizeURL.scheme();
    if (!authorizeURL.isValid() || (scheme != u"https" && scheme != u"http"))
        co_return GraphError::invalidResponse();

    if (m_pending)
        finish(GraphError::signInCancelled());
    // Shared with the coroutine's own frame: the record must stay alive for co_await after
    // finish() has cleared m_pending.
    auto pending = std::make_shared<Pending>();
    pending->authorizeURL = authorizeURL;
    pending->scheme = callbackScheme;
    pending->state = queryItem(authorizeURL, QStringLiteral("state"));

    // The new record is not in m_pending yet, so a browser that does not open leaves no timer
    // running and emits no waitingChanged(true).
    if (!m_openBrowser(authorizeURL))
        co_return GraphError::network(0,
            QCoreApplication::translate("BrowserSignIn", "No web browser could be opened for the Microsoft sign-in."));

    m_pending = pending;
    m_timer.start(m_timeout);
    Q_EMIT waitingChanged(true);
    // A slot of waitingChanged(true) may have ended this sign-in already. The result is then set,
    // and co_await goes on without suspending.
    co_return co_await *pending;
}

bool BrowserSignIn::reopenBrowser()
{
    // The timer is left as it is: opening the page again does not extend the wait.
    return m_pending && m_openBrowser(m_pending->authorizeURL);
}

void BrowserSignIn::cancel()
{
    if (m_pending)
        finish(GraphError::signInCancelled());
}

// Needs a waiting sign-in, which each caller checks first. The record is taken out and the timer
// stopped before anyone is told, so a slot or the resumed coroutine can start a new sign-in that
// this call no longer touches.
void BrowserSignIn::finish(GraphResult<QUrl> result)
{
    const std::shared_ptr<Pending> pending = std::exchange(m_pending, {});
    m_timer.stop();
    Q_EMIT waitingChanged(false);
    // Resumes the sign-in, which may start another one before this returns.
    pending->finish(std::move(result));
}

bool BrowserSignIn::handleArguments(const QStringList &arguments)
{
    bool completed = false;
    const QString ownScheme = GraphConfiguration().callbackScheme();
    for (const QString &argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (!url.isValid() || scheme.isEmpty())
            continue;
        // m_pending is read again for each argument, since an earlier one may have completed the
        // sign-in. With none waiting, a URL of the program's own scheme still goes to
        // handleCallback(), which logs and refuses it.
        const bool isWaitingScheme = m_pending && scheme.compare(m_pending->scheme, Qt::CaseInsensitive) == 0;
        // handleCallback() stands left of the ||, so it also runs for arguments after the one that
        // completed the sign-in.
        if (isWaitingScheme || scheme.compare(ownScheme, Qt::CaseInsensitive) == 0)
            completed = handleCallback(url) || completed;
    }
    return completed;
}

bool BrowserSignIn::handleCallback(const QUrl &url)
{
    if (!m_pending) {
        qCCritical(syncLog).noquote() << "Ignored a sign-in callback while no sign-in waits:" << loggable(url);
        return false;
    }
    // An empty expected state is refused outright: a callback without a state item reads as empty
    // too and would otherwise match.
    if (url.scheme().compare(m_pending->scheme, Qt::CaseInsensitive) != 0 || m_pending->state.isEmpty()
        || queryItem(url, QStringLiteral("state")) != m_pending->state) {
        qCCritical(syncLog).noquote() << "Ignored a sign-in callback of another sign-in:" << loggable(url);
        return false;
    }
    finish(url);
    return true;
}

} // namespace kelvo
