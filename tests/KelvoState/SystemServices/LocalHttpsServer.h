#pragma once

#include "KelvoState/SystemServices/HttpTransport.h"
#include "PersistenceKit/UserDefaults.h"

#include <QFile>
#include <QHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace kelvo {

// The maker's web service, played on 127.0.0.1 over TLS with a certificate
// made for the tests (data/localhost-cert.pem, a self-signed certificate for
// the address 127.0.0.1 whose key is no secret). It answers the two paths of
// the service with what the test set, 404 until then, and records every
// request.
class LocalHttpsServer
{
public:
    struct Request
    {
        QByteArray method;
        QString path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const
        {
            for (const auto &[key, value] : headers) {
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            }
            return {};
        }
    };

    struct Answer
    {
        int status = 200;
        QByteArray body;
    };

    LocalHttpsServer()
    {
        m_server.sslSetup(certificate(), key());
        for (const QString &path : { QStringLiteral("/api/app-version"), QStringLiteral("/api/feedback") }) {
            m_server.route(path, [this, path](const QHttpServerRequest &request) {
                const QByteArray method = request.method() == QHttpServerRequest::Method::Post
                    ? QByteArrayLiteral("POST")
                    : request.method() == QHttpServerRequest::Method::Get ? QByteArrayLiteral("GET")
                                                                          : QByteArrayLiteral("OTHER");
                requests.append({ method, path, request.headers(), request.body() });
                const Answer answer = m_answers.value(path, { 404, {} });
                return QHttpServerResponse(QByteArrayLiteral("application/json"), answer.body,
                    QHttpServerResponse::StatusCode(answer.status));
            });
        }
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_port; }
    QString url(const QString &path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    void answer(const QString &path, Answer answer) { m_answers.insert(path, std::move(answer)); }

    // The client side's TLS settings: the system's, trusting the test
    // certificate as well.
    static QSslConfiguration clientTls()
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(certificate());
        return tls;
    }

    QList<Request> requests;

private:
    static QByteArray read(const char *name)
    {
        QFile file(QStringLiteral(KELVO_TEST_DATA_DIR "/") + QLatin1StringView(name));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("Cannot read the test certificate %s", name);
        return file.readAll();
    }
    static QSslCertificate certificate() { return QSslCertificate(read("localhost-cert.pem")); }
    static QSslKey key() { return QSslKey(read("localhost-key.pem"), QSsl::Ec); }

    QHttpServer m_server;
    QHash<QString, Answer> m_answers;
    quint16 m_port = 0;
};

// What the clients of the maker's service need in a test: a fresh
// user-defaults domain, the local server and a transport that trusts it.
struct MakerServiceFixture
{
    explicit MakerServiceFixture(const QString &folder)
        : defaults(freshFile(folder + QStringLiteral("/settings.json")))
        , transport(LocalHttpsServer::clientTls())
    { }

    static QString freshFile(const QString &path)
    {
        QFile::remove(path);
        return path;
    }

    UserDefaults defaults;
    LocalHttpsServer server;
    NetworkHttpTransport transport;
};

} // namespace kelvo
