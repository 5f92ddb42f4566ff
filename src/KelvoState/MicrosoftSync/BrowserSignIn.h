#pragma once

#include "GraphClient/MicrosoftAuthenticator.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace kelvo {

// The web-authentication function of the Microsoft sign-in on Linux: the
// authorize page opens in the user's web browser, and the identity platform
// sends the browser back to "kelvotasks://auth?…". The desktop file registers
// the program for that scheme, so the browser starts the program a second
// time with the URL; the single-instance channel hands it to the running
// program, whose host passes it to handleArguments().
//
// One sign-in waits at a time; starting another cancels the one waiting.
// A waiting sign-in ends with signInCancelled when the user cancels it, when
// no callback came within timeout(), or when this object is destroyed.
//
// Safety: a callback is taken only while a sign-in waits, only when its
// "state" is exactly the state of the authorize URL being waited on, and only
// once. Every other URL of the scheme is ignored and logged without its query
// (which may carry a code). Nothing else is logged; the authorize URL carries
// no secret but the state, which is never logged either.
//
// Main thread only.
class BrowserSignIn final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserSignIn)

public:
    // Opens a URL in the desktop's web browser; false when none could be
    // started. The default is QDesktopServices::openUrl.
    using BrowserOpener = std::function<bool(const QUrl &)>;

    static constexpr std::chrono::milliseconds defaultTimeout { 10 * 60 * 1000 };

    explicit BrowserSignIn(QObject *parent = nullptr);
    ~BrowserSignIn() override;

    // For tests: the browser, and how long a sign-in may wait.
    void setBrowserOpener(BrowserOpener opener) { m_openBrowser = std::move(opener); }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // The function to hand to MicrosoftAuthenticator::signIn (through the
    // sync engine's connect). It holds this object weakly: once the object is
    // gone it ends at once with signInCancelled.
    MicrosoftAuthenticator::WebAuthentication webAuthentication();

    // Opens `authorizeURL` (https, or http in a loopback test setup) and
    // waits for the callback with `callbackScheme` and the URL's state.
    QCoro::Task<GraphResult<QUrl>> authenticate(QUrl authorizeURL, QString callbackScheme);

    bool isWaiting() const { return bool(m_pending); }
    // The authorize URL being waited on, so that a prompt can open it again.
    QUrl waitingURL() const;
    // Opens the page of the waiting sign-in again; false when none waits or
    // no browser started.
    bool reopenBrowser();

    // Ends the waiting sign-in with signInCancelled.
    void cancel();

    // A program start's arguments: each that is a URL of the waiting
    // sign-in's scheme is offered to handleCallback(). Others are ignored.
    // Returns whether one of them completed the waiting sign-in.
    bool handleArguments(const QStringList &arguments);
    // Completes the waiting sign-in with `url` when it belongs to it;
    // returns whether it did.
    bool handleCallback(const QUrl &url);

Q_SIGNALS:
    // A sign-in started (true) or ended in any way (false).
    void waitingChanged(bool waiting);

private:
    struct Pending;

    void finish(GraphResult<QUrl> result);

    BrowserOpener m_openBrowser;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    std::shared_ptr<Pending> m_pending;
    QTimer m_timer;
};

} // namespace kelvo
