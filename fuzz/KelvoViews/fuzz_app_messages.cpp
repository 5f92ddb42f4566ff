// Feeds what reaches the running program from outside its own files, one
// input at a time; the first byte chooses what the rest is (the seeds begin
// with that letter):
//   m  bytes another local process writes to the single-instance socket
//   n  the same, with the frame's length header written here (so that the
//      JSON inside stays a whole frame while it is mutated)
//   u  the update record of the maker's app-version service
//   v  two version texts, separated by a tab
// The arguments a message delivers go, as in the program, to the Microsoft
// sign-in waiting for its browser callback. Checked besides the sanitizers:
// - a frame of the protocol delivers exactly its arguments, and nothing else
//   delivers any;
// - the waiting sign-in completes only with a URL of its scheme and its
//   state, and the code then read from it is that URL's;
// - an update is offered only for a readable record newer than the current
//   version, and version order is a total order.

#include "FuzzCheck.h"
#include "GraphClient/MicrosoftAuthenticator.h"
#include "KelvoState/MicrosoftSync/BrowserSignIn.h"
#include "KelvoViews/Shell/SingleInstance.h"
#include "KelvoState/SystemServices/AppUpdateInfo.h"
#include "KelvoState/SystemServices/OperatingSystemVersion.h"
#include "KelvoState/SystemServices/SemanticVersion.h"
#include "PersistenceKit/AppVersion.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtEndian>
#include <cstdlib>
#include <qcoro/qcorotask.h>

using namespace kelvo;
using fuzz::check;

namespace {

SingleInstance *instance = nullptr;
std::optional<QStringList> received;

// What the protocol delivers for these bytes: a frame whose length the bytes
// hold, of a JSON array of texts.
std::optional<QStringList> expectedArguments(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        return std::nullopt;
    const qint64 length = qFromBigEndian<quint32>(bytes.constData());
    if (length > SingleInstance::maximumMessageSize || bytes.size() - 4 < length)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.mid(4, length));
    if (!document.isArray())
        return std::nullopt;
    QStringList arguments;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        arguments.append(value.toString());
    }
    return arguments;
}

// Writes the bytes to the running instance as another process would, and
// waits (briefly) for what the instance makes of them.
std::optional<QStringList> deliver(const QByteArray &bytes)
{
    received.reset();
    QLocalSocket socket;
    socket.connectToServer(instance->name());
    check(socket.waitForConnected(1000), "the instance does not accept a connection");
    socket.write(bytes);
    socket.flush();
    const bool whole = expectedArguments(bytes).has_value();
    const QDeadlineTimer deadline(whole ? 2000 : 20);
    while (!received && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        socket.waitForReadyRead(1);
    }
    socket.abort();
    // Lets the instance see the end of the connection and let go of it.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return received;
}

void checkCallback(const QStringList &arguments)
{
    BrowserSignIn signIn;
    signIn.setBrowserOpener([](const QUrl &) { return true; });
    const QString state = QStringLiteral("Qm9vcw-8s");
    QCoro::Task<GraphResult<QUrl>> waiting = signIn.authenticate(
        QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize?state=") + state),
        QStringLiteral("kelvotasks"));
    check(signIn.isWaiting(), "the sign-in does not wait");

    const bool completed = signIn.handleArguments(arguments);
    bool belongs = false;
    for (const QString &argument : arguments) {
        const QUrl url(argument, QUrl::StrictMode);
        belongs = belongs
            || (url.isValid() && url.scheme().compare(u"kelvotasks", Qt::CaseInsensitive) == 0
                && QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state);
    }
    check(completed == belongs, "a callback taken or refused wrongly", arguments.join(u'\n'));
    if (!completed)
        signIn.cancel();
    const GraphResult<QUrl> result = QCoro::waitFor(std::move(waiting));
    check(bool(result) == completed, "the sign-in's result");
    if (result) {
        const GraphResult<QString> code = MicrosoftAuthenticator::authorizationCode(result.value(), state);
        if (code) {
            const QString sent = QUrlQuery(result.value()).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
            check(code.value() == sent, "another code than the callback's", result.value().toString());
        }
    }
}

void checkVersions(const QString &a, const QString &b)
{
    const std::optional<SemanticVersion> first = SemanticVersion::parse(a);
    const std::optional<SemanticVersion> second = SemanticVersion::parse(b);
    if (first && second) {
        check((*first < *second) + (*first == *second) + (*first > *second) == 1, "versions not ordered", a + u' ' + b);
        check((*first < *second) == (*second > *first), "version order not antisymmetric", a + u' ' + b);
    }
    (void)OperatingSystemVersion::fromProductVersion(a);
    (void)appVersionText(a, b);
}

void checkUpdate(const QByteArray &json)
{
    const std::optional<AppUpdateInfo> info = AppUpdateInfo::decode(json);
    if (!info)
        return;
    const bool readable = info->isReadable();
    for (const QString &current : { QStringLiteral("0.1.0"), QStringLiteral("2"), QStringLiteral("10.4.99") }) {
        for (const std::optional<QString> &skipped : { std::optional<QString>(), std::optional(info->version) }) {
            const bool offered = info->isApplicable(current, skipped, SemanticVersion { 12, 0, 0 });
            check(!offered || readable, "an unreadable release offered", QString::fromUtf8(json));
            check(!offered || *SemanticVersion::parse(info->version) > *SemanticVersion::parse(current),
                "a release offered that is not newer", QString::fromUtf8(json));
            check(!(offered && skipped), "a skipped release offered", QString::fromUtf8(json));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication<QCoreApplication>(*argv);
    // The sign-in logs every callback it ignores.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) { });
    static QTemporaryDir dir;
    static SingleInstance primary(dir.filePath(QStringLiteral("instance")));
    instance = &primary;
    QObject::connect(&primary, &SingleInstance::argumentsReceived, &primary,
        [](const QStringList &arguments) { received = arguments; });
    if (primary.start({}) != SingleInstance::Role::primary)
        std::abort();
    Q_UNUSED(argc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 16 * 1024)
        return 0;
    const char kind = char(data[0]);
    QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    switch (kind) {
    case 'n': {
        QByteArray header(4, '\0');
        qToBigEndian<quint32>(quint32(body.size()), header.data());
        body.prepend(header);
        [[fallthrough]];
    }
    case 'm': {
        const std::optional<QStringList> expected = expectedArguments(body);
        const std::optional<QStringList> arguments = deliver(body);
        check(arguments == expected, "a message delivered otherwise than the protocol says",
            QString::fromLatin1(body.toHex()));
        if (arguments)
            checkCallback(*arguments);
        break;
    }
    case 'u':
        checkUpdate(body);
        break;
    case 'v': {
        const QString text = QString::fromUtf8(body);
        const qsizetype tab = text.indexOf(u'\t');
        checkVersions(text.left(tab), tab < 0 ? QString() : text.mid(tab + 1));
        break;
    }
    default:
        break;
    }
    return 0;
}
