/*
 * Checks the search for a new release from the version text up to the user's decision. The first
 * tests call plain functions that parse and order versions, decode the release record and decide
 * whether it applies to this system. The later ones run an UpdateChecker against a local HTTPS
 * server and read the result from its offer, its status and the server's list of requests. An
 * automatic check keeps quiet about failures and respects a skipped version, while a manual one
 * reports how it ended and ignores the skip. The address and the skipped version are kept in
 * UserDefaults, so they outlast a checker and a second one behaves like the next launch.
 */
#include "KelvoState/SystemServices/AppUpdateInfo.h"
#include "KelvoState/SystemServices/HttpTransport.h"
#include "KelvoState/SystemServices/OperatingSystemVersion.h"
#include "KelvoState/SystemServices/SemanticVersion.h"
#include "KelvoState/SystemServices/UpdateChecker.h"
#include "LocalHttpsServer.h"
#include "PersistenceKit/UserDefaults.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvo;

namespace {

using ManualCheckStatus = UpdateChecker::ManualCheckStatus;

// What a manual check ends with.
enum class ManualOutcome { offer, upToDate, failed };

// Builds a record with the three required keys. The extra text goes in unescaped right behind the
// last of them, so it has to begin with a comma, as in ,"releaseNotes":3.
QByteArray record(const QByteArray &version, const QByteArray &extra = {})
{
    return QByteArrayLiteral("{\"version\":\"") + version
        + QByteArrayLiteral("\",\"build\":45,\"dmgURL\":\"https://kelvo.app/download/Kelvo.tar.xz\"") + extra
        + '}';
}

} // namespace

// At global scope, as the macro demands, so that the types can be columns of the data tables.
Q_DECLARE_METATYPE(std::optional<SemanticVersion>)
Q_DECLARE_METATYPE(SemanticVersion)
Q_DECLARE_METATYPE(ManualOutcome)

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Holds the defaults, the server and the transport together; m_defaults and m_server point
    // into it and are valid only as long as it lives.
    std::unique_ptr<MakerServiceFixture> m_service;
    UserDefaults *m_defaults = nullptr;
    LocalHttpsServer *m_server = nullptr;
    std::unique_ptr<UpdateChecker> m_checker;
    // Addresses the checker wanted to open. The environment's function collects them here, so no
    // browser starts during a test.
    QList<QUrl> m_opened;

    // The checker believes it runs as the given version on system 12.0.0, and the tables below are
    // built on those two numbers. Calling it again replaces the checker but keeps the defaults,
    // which is how a test plays a second launch.
    void makeChecker(const QString &currentVersion = QStringLiteral("1.2.0"))
    {
        m_checker = std::make_unique<UpdateChecker>(*m_defaults, m_service->transport,
            UpdateChecker::Environment {
                currentVersion, { 12, 0, 0 }, [this](const QUrl &url) { m_opened.append(url); } });
    }

    // Sets what the server replies at the address that init stores in the defaults. The reply
    // stays in place for further requests, so one call serves an automatic and a manual check.
    void answer(int status, const QByteArray &body)
    {
        m_server->answer(QStringLiteral("/api/app-version"), { status, body });
    }

    // An offer is looked for first, because it is reported through availableUpdate and not through
    // the status. If there is neither an offer nor a status the result is empty, which equals none
    // of the outcomes and so fails the comparison.
    std::optional<ManualOutcome> manualOutcome() const
    {
        if (m_checker->availableUpdate())
            return ManualOutcome::offer;
        if (m_checker->manualCheckStatus() == ManualCheckStatus::upToDate)
            return ManualOutcome::upToDate;
        if (m_checker->manualCheckStatus() == ManualCheckStatus::failed)
            return ManualOutcome::failed;
        return std::nullopt;
    }

private Q_SLOTS:
    void init()
    {
        m_service = std::make_unique<MakerServiceFixture>(m_dir.path());
        m_defaults = &m_service->defaults;
        m_server = &m_service->server;
        // Port 0 would mean that the server is not listening, and each later check would fail for
        // that reason alone.
        QVERIFY(m_server->port() != 0);
        // Without this entry requestURL falls back to the default address and the tests would
        // leave the machine.
        m_defaults->setText(
            UpdateChecker::appVersionURLKey, m_server->url(QStringLiteral("/api/app-version")));
        m_opened.clear();
        makeChecker();
    }

    void cleanup()
    {
        // The checker works with the defaults and the transport inside the service, so it must be
        // gone before them.
        m_checker.reset();
        m_service.reset();
    }

    void parseVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<SemanticVersion>>("expected");

        using V = std::optional<SemanticVersion>;
        // One to three parts are accepted, and parts left out count as zero.
        QTest::newRow("one part") << QStringLiteral("1") << V(SemanticVersion { 1, 0, 0 });
        QTest::newRow("two parts") << QStringLiteral("1.2") << V(SemanticVersion { 1, 2, 0 });
        QTest::newRow("leading zeros") << QStringLiteral("01.002.0003") << V(SemanticVersion { 1, 2, 3 });
        // A plus before the digits is tolerated, but the rows further down refuse a minus and a
        // sign without digits.
        QTest::newRow("plus sign") << QStringLiteral("+1.2") << V(SemanticVersion { 1, 2, 0 });
        // The largest value of a signed 64-bit integer. One more, tested below, has to be refused
        // and may not wrap around to a negative number.
        QTest::newRow("largest part")
            << QStringLiteral("9223372036854775807.0") << V(SemanticVersion { 9223372036854775807LL, 0, 0 });
        // From here on the text must be refused as a whole. No readable beginning is kept:
        // "1.2-beta" does not become 1.2, and a fourth part is not dropped.
        QTest::newRow("empty") << QString() << V();
        QTest::newRow("lone dot") << QStringLiteral(".") << V();
        QTest::newRow("empty middle part") << QStringLiteral("1..2") << V();
        QTest::newRow("trailing dot") << QStringLiteral("1.2.") << V();
        QTest::newRow("four parts") << QStringLiteral("1.2.3.4") << V();
        QTest::newRow("leading v") << QStringLiteral("v1.2") << V();
        QTest::newRow("suffix") << QStringLiteral("1.2-beta") << V();
        QTest::newRow("leading space") << QStringLiteral(" 1.2") << V();
        QTest::newRow("trailing space") << QStringLiteral("1.2 ") << V();
        QTest::newRow("letter part") << QStringLiteral("1.a") << V();
        QTest::newRow("negative") << QStringLiteral("-1.0") << V();
        QTest::newRow("lone sign") << QStringLiteral("1.+") << V();
        QTest::newRow("20 digits") << QStringLiteral("12345678901234567890") << V();
        QTest::newRow("one past the largest") << QStringLiteral("9223372036854775808") << V();
        // U+0661 is a digit to Unicode and to QChar::isDigit, so the parser has to accept ASCII
        // digits only.
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("\u0661.2") << V();
    }

    void parseVersion()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<SemanticVersion>, expected);
        QCOMPARE(SemanticVersion::parse(text), expected);
    }

    void versionOrder_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        // The sign of the comparison: -1 when left is older, 0 when equal, 1 when left is newer.
        QTest::addColumn<int>("order");

        QTest::newRow("missing parts are zero") << QStringLiteral("1.2") << QStringLiteral("1.2.0") << 0;
        // Compared as text "1.10" would come before "1.9"; as numbers 10 is greater than 9.
        QTest::newRow("parts are numbers") << QStringLiteral("1.10") << QStringLiteral("1.9") << 1;
        QTest::newRow("major decides") << QStringLiteral("2") << QStringLiteral("1.99.99") << 1;
        QTest::newRow("patch decides") << QStringLiteral("1.2.3") << QStringLiteral("1.2.4") << -1;
    }

    void versionOrder()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, order);
        // Both results are dereferenced unchecked, so a row may contain only texts that parse
        // accepts.
        const std::strong_ordering result = *SemanticVersion::parse(left) <=> *SemanticVersion::parse(right);
        // A std::strong_ordering does not convert to an integer, hence the mapping to the number
        // in the table.
        QCOMPARE(result < 0 ? -1 : result > 0 ? 1 : 0, order);
    }

    // The release number of a system is read leniently, unlike an app version: reading stops at
    // the first part that is not a number, and what lies beyond the third part is dropped.
    void systemVersion_data()
    {
        QTest::addColumn<QString>("productVersion");
        QTest::addColumn<SemanticVersion>("expected");

        QTest::newRow("Debian") << QStringLiteral("12") << SemanticVersion { 12, 0, 0 };
        // The part "04" is read as the number 4, so 22.04 becomes 22.4.0.
        QTest::newRow("Ubuntu") << QStringLiteral("22.04") << SemanticVersion { 22, 4, 0 };
        QTest::newRow("three parts and more") << QStringLiteral("13.1.2.7") << SemanticVersion { 13, 1, 2 };
        QTest::newRow("letters after a part") << QStringLiteral("12.x") << SemanticVersion { 12, 0, 0 };
        // Text without a number gives 0.0.0, which stands for an unknown system. The last row of
        // applicable_data shows the effect: such a system does not meet a minimum of 11.
        QTest::newRow("no release number") << QStringLiteral("unknown") << SemanticVersion { 0, 0, 0 };
        QTest::newRow("empty") << QString() << SemanticVersion { 0, 0, 0 };
    }

    void systemVersion()
    {
        QFETCH(QString, productVersion);
        QFETCH(SemanticVersion, expected);
        QCOMPARE(OperatingSystemVersion::fromProductVersion(productVersion), expected);
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");

        QTest::newRow("required keys only") << record("2.1.0") << true;
        QTest::newRow("unknown keys") << record("2.1.0", ",\"channel\":\"beta\"") << true;
        // For an optional key null means the same as leaving it out. For the required dmgURL,
        // further down, null makes the record invalid.
        QTest::newRow("null optionals")
            << record("2.1.0", ",\"sha256\":null,\"minOSVersion\":null,\"releaseNotes\":null") << true;
        // Types are not converted: a build has to be a whole JSON number, so neither the text "45"
        // nor 4.5 will do.
        QTest::newRow("build is a string")
            << QByteArray("{\"version\":\"2\",\"build\":\"45\",\"dmgURL\":\"https://a/b\"}") << false;
        QTest::newRow("build has a fraction")
            << QByteArray("{\"version\":\"2\",\"build\":4.5,\"dmgURL\":\"https://a/b\"}") << false;
        QTest::newRow("no dmgURL") << QByteArray("{\"version\":\"2\",\"build\":45}") << false;
        QTest::newRow("null dmgURL") << QByteArray("{\"version\":\"2\",\"build\":45,\"dmgURL\":null}")
                                     << false;
        QTest::newRow("empty dmgURL")
            << QByteArray("{\"version\":\"2\",\"build\":45,\"dmgURL\":\"\"}") << false;
        // A space in the host makes the address invalid for QUrl.
        QTest::newRow("dmgURL is no URL")
            << QByteArray("{\"version\":\"2\",\"build\":45,\"dmgURL\":\"https://a b\"}") << false;
        QTest::newRow("no version") << QByteArray("{\"build\":45,\"dmgURL\":\"https://a/b\"}") << false;
        QTest::newRow("version is a number")
            << QByteArray("{\"version\":2,\"build\":45,\"dmgURL\":\"https://a/b\"}") << false;
        // An optional key may be missing, but a wrong type in it spoils the whole record instead
        // of being passed over.
        QTest::newRow("notes are a number") << record("2.1.0", ",\"releaseNotes\":3") << false;
        // Valid JSON, yet not an object, and so refused like text that is no JSON at all.
        QTest::newRow("an array") << QByteArray("[]") << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
    }

    void decode()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        QCOMPARE(AppUpdateInfo::decode(json).has_value(), decodes);
    }

    void decodeKeepsEveryField()
    {
        const std::optional<AppUpdateInfo> info = AppUpdateInfo::decode(record("2.1.0",
            ",\"sha256\":\"ab12\",\"minOSVersion\":\"12\",\"releaseNotes\":\"Faster.\",\"publishedAt\":"
            "\"2025-03-01\""));
        QVERIFY(info);
        QCOMPARE(info->version, QStringLiteral("2.1.0"));
        QCOMPARE(info->build, 45);
        QCOMPARE(info->dmgURL, QUrl(QStringLiteral("https://kelvo.app/download/Kelvo.tar.xz")));
        QCOMPARE(info->sha256, QStringLiteral("ab12"));
        QCOMPARE(info->minOSVersion, QStringLiteral("12"));
        QCOMPARE(info->releaseNotes, QStringLiteral("Faster."));
        // The date is kept as the text that was sent, not turned into a date.
        QCOMPARE(info->publishedAt, QStringLiteral("2025-03-01"));
        // The key is present but null, and the field must then be an empty optional rather than an
        // empty text.
        QCOMPARE(AppUpdateInfo::decode(record("2.1.0", ",\"sha256\":null"))->sha256, std::nullopt);
    }

    void applicable_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("dmgURL");
        QTest::addColumn<std::optional<QString>>("minOSVersion");
        QTest::addColumn<QString>("current");
        QTest::addColumn<std::optional<QString>>("skipped");
        QTest::addColumn<SemanticVersion>("system");
        QTest::addColumn<bool>("applicable");

        const QString https = QStringLiteral("https://kelvo.app/k.tar.xz");
        using T = std::optional<QString>;
        const SemanticVersion debian { 12, 0, 0 };
        // 1.2 and 1.2.0 are the same version, and only a strictly newer one applies.
        QTest::newRow("equal version")
            << QStringLiteral("1.2") << https << T() << QStringLiteral("1.2.0") << T() << debian << false;
        QTest::newRow("newer patch") << QStringLiteral("1.2.1") << https << T() << QStringLiteral("1.2.0")
                                     << T() << debian << true;
        QTest::newRow("1.10 after 1.9")
            << QStringLiteral("1.10.0") << https << T() << QStringLiteral("1.9.9") << T() << debian << true;
        QTest::newRow("older") << QStringLiteral("1.1") << https << T() << QStringLiteral("1.2.0") << T()
                               << debian << false;
        QTest::newRow("no running version")
            << QStringLiteral("9") << https << T() << QString() << T() << debian << false;
        // "v2" cannot be parsed, so it cannot be shown to be newer than 1.2 and is not offered.
        QTest::newRow("unreadable record version")
            << QStringLiteral("v2") << https << T() << QStringLiteral("1.2") << T() << debian << false;
        QTest::newRow("skipped") << QStringLiteral("1.3.0") << https << T() << QStringLiteral("1.2")
                                 << T(QStringLiteral("1.3.0")) << debian << false;
        // The skip is compared as text, not as a version. "1.3" and "1.3.0" are equal as versions,
        // yet a skip stored as "1.3" does not hold back a record that says "1.3.0".
        QTest::newRow("skip text differs") << QStringLiteral("1.3.0") << https << T() << QStringLiteral("1.2")
                                           << T(QStringLiteral("1.3")) << debian << true;
        // A newer version alone is not enough: the download has to be offered over https.
        QTest::newRow("http download") << QStringLiteral("2") << QStringLiteral("http://kelvo.app/k.tar.xz")
                                       << T() << QStringLiteral("1.2") << T() << debian << false;
        // The minimum is inclusive: "26" is read as 26.0.0, which equals the system.
        QTest::newRow("system at the minimum")
            << QStringLiteral("2") << https << T(QStringLiteral("26")) << QStringLiteral("1.2") << T()
            << SemanticVersion { 26, 0, 0 } << true;
        // "26.1" means 26.1.0. The minor part decides before the patch, so 26.0.5 is still too
        // old.
        QTest::newRow("system below the minimum")
            << QStringLiteral("2") << https << T(QStringLiteral("26.1")) << QStringLiteral("1.2") << T()
            << SemanticVersion { 26, 0, 5 } << false;
        QTest::newRow("empty minimum") << QStringLiteral("2") << https << T(QString())
                                       << QStringLiteral("1.2") << T() << debian << false;
        QTest::newRow("unknown system and a minimum")
            << QStringLiteral("2") << https << T(QStringLiteral("11")) << QStringLiteral("1.2") << T()
            << SemanticVersion { 0, 0, 0 } << false;
    }

    void applicable()
    {
        QFETCH(QString, version);
        QFETCH(QString, dmgURL);
        QFETCH(std::optional<QString>, minOSVersion);
        QFETCH(QString, current);
        QFETCH(std::optional<QString>, skipped);
        QFETCH(SemanticVersion, system);
        QFETCH(bool, applicable);

        // Built by hand instead of decoded, so that the decision is tested apart from the JSON.
        AppUpdateInfo info;
        info.version = version;
        info.dmgURL = QUrl(dmgURL);
        info.minOSVersion = minOSVersion;
        QCOMPARE(info.isApplicable(current, skipped, system), applicable);
    }

    void checks_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("skipped");
        // Whether the automatic check makes an offer; the last column tells how a manual check of
        // the same answer ends.
        QTest::addColumn<bool>("offeredAtLaunch");
        QTest::addColumn<ManualOutcome>("manual");

        QTest::newRow("newer release") << 200 << record("1.3.0") << false << true << ManualOutcome::offer;
        // The user's skip binds only the automatic check; who asks by hand is offered the release
        // all the same.
        QTest::newRow("skipped release") << 200 << record("1.3.0") << true << false << ManualOutcome::offer;
        QTest::newRow("not newer") << 200 << record("1.2") << false << false << ManualOutcome::upToDate;
        // The checker runs on 12.0.0 and the record asks for 13. For this system there is nothing
        // to install, which counts as up to date and not as a failure.
        QTest::newRow("needs a newer system") << 200 << record("1.3.0", ",\"minOSVersion\":\"13\"") << false
                                              << false << ManualOutcome::upToDate;
        // The body is a perfect record for a newer release, so the status alone must make the
        // check fail.
        QTest::newRow("404") << 404 << record("1.3.0") << false << false << ManualOutcome::failed;
        QTest::newRow("500") << 500 << QByteArray() << false << false << ManualOutcome::failed;
        // A success by its status, but without a record nothing is known about the release, so it
        // may not pass for up to date.
        QTest::newRow("204 without a body") << 204 << QByteArray() << false << false << ManualOutcome::failed;
        QTest::newRow("no dmgURL") << 200 << QByteArray("{\"version\":\"1.3.0\",\"build\":45}") << false
                                   << false << ManualOutcome::failed;
        // A version that cannot be read cannot be compared. Reporting up to date would claim more
        // than is known, so the check fails.
        QTest::newRow("unreadable version")
            << 200 << record("v1.3") << false << false << ManualOutcome::failed;
        QTest::newRow("http download")
            << 200
            << QByteArray("{\"version\":\"1.3.0\",\"build\":45,\"dmgURL\":\"http://kelvo.app/k.tar.xz\"}")
            << false << false << ManualOutcome::failed;
        // Contrast with the minimum of 13 above: a readable minimum that is not met means up to
        // date, an unreadable one means failure.
        QTest::newRow("unreadable minimum system") << 200 << record("1.3.0", ",\"minOSVersion\":\"twelve\"")
                                                   << false << false << ManualOutcome::failed;
    }

    void checks()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, skipped);
        QFETCH(bool, offeredAtLaunch);
        QFETCH(ManualOutcome, manual);

        answer(status, body);
        if (skipped)
            m_defaults->setText(UpdateChecker::skippedVersionKey, QStringLiteral("1.3.0"));
        // Created before both checks, so that its count tells them apart: the automatic one must
        // leave it at 0, the manual one brings it to 2, once for the beginning and once for the
        // end.
        QSignalSpy checking(m_checker.get(), &UpdateChecker::isCheckingChanged);

        QCoro::waitFor(m_checker->checkAutomatically());
        QCOMPARE(m_checker->availableUpdate().has_value(), offeredAtLaunch);
        // Holds for the failing rows too: an automatic check never sets a status here, whatever
        // the server answered.
        QCOMPARE(m_checker->manualCheckStatus(), std::nullopt);
        QCOMPARE(checking.size(), 0);
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(m_server->requests[0].method, QByteArrayLiteral("GET"));

        // Takes back the offer of the first check. If it stood, manualOutcome would report an
        // offer even if the manual check had done nothing.
        m_checker->setAvailableUpdate(std::nullopt);
        QCoro::waitFor(m_checker->checkManually());
        QCOMPARE(manualOutcome(), manual);
        QCOMPARE(checking.size(), 2);
        QVERIFY(!m_checker->isChecking());
    }

    void requestURL_data()
    {
        QTest::addColumn<std::optional<QString>>("configured");
        QTest::addColumn<std::optional<QUrl>>("expected");

        using T = std::optional<QString>;
        using U = std::optional<QUrl>;
        // Used when the setting is missing or cannot be read as an address at all, as in the first
        // three rows.
        const U fallback = UpdateChecker::defaultAppVersionURL();
        QTest::newRow("not configured") << T() << fallback;
        QTest::newRow("empty") << T(QString()) << fallback;
        QTest::newRow("no URL") << T(QStringLiteral("https://a b")) << fallback;
        QTest::newRow("https") << T(QStringLiteral("https://updates.example/v"))
                               << U(QUrl(QStringLiteral("https://updates.example/v")));
        // QUrl turns the scheme into lower case while parsing, so the check for https is not upset
        // by the spelling.
        QTest::newRow("upper-case scheme") << T(QStringLiteral("HTTPS://updates.example/v"))
                                           << U(QUrl(QStringLiteral("https://updates.example/v")));
        // A configured address that is not https fails; the default is not tried.
        QTest::newRow("http") << T(QStringLiteral("http://updates.example/v")) << U();
        QTest::newRow("bare word") << T(QStringLiteral("updates")) << U();
    }

    void requestURL()
    {
        QFETCH(std::optional<QString>, configured);
        QFETCH(std::optional<QUrl>, expected);
        // Clears the address set by init, so that a row without a value really tests a missing
        // entry.
        m_defaults->remove(UpdateChecker::appVersionURLKey);
        if (configured)
            m_defaults->setText(UpdateChecker::appVersionURLKey, *configured);
        // The checker was built before the setting changed, so requestURL has to read the defaults
        // at the time of the call.
        QCOMPARE(m_checker->requestURL(), expected);
    }

    void httpAddressFailsWithoutRequest()
    {
        answer(200, record("1.3.0"));
        // Names the port on which the server listens and the path it answers, so the scheme is
        // what stands in the way.
        m_defaults->setText(UpdateChecker::appVersionURLKey,
            QStringLiteral("http://127.0.0.1:%1/api/app-version").arg(m_server->port()));
        QCoro::waitFor(m_checker->checkAutomatically());
        QCOMPARE(m_checker->availableUpdate(), std::nullopt);
        QCoro::waitFor(m_checker->checkManually());
        QCOMPARE(m_checker->manualCheckStatus(), ManualCheckStatus::failed);
        // Covers both checks: the address is refused before anything is sent.
        QCOMPARE(m_server->requests.size(), 0);
    }

    // A failed manual check says why, in words: the network's reason, or
    // what the service answered.
    void failuresSayWhy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("address"); // replaces the server's when set
        // Fragments that must each occur in the reason, in any case of letters; the full sentence
        // stays free to change.
        QTest::addColumn<QStringList>("words");
        QTest::newRow("server error") << 503 << QByteArray("busy") << QString()
                                      << QStringList { u"status 503"_qs, u"try again later"_qs };
        QTest::newRow("not found") << 404 << QByteArray() << QString() << QStringList { u"status 404"_qs };
        QTest::newRow("not a record") << 200 << QByteArray("<html>hello</html>") << QString()
                                      << QStringList { u"not with a release"_qs, u"read"_qs };
        // Well-formed JSON whose version is the word "one". To the user this is the same as no
        // record, so the same words are expected as in the row before.
        QTest::newRow("unreadable version") << 200 << record("one") << QString()
                                            << QStringList { u"not with a release"_qs, u"read"_qs };
        // In this row and the next the request does not reach the local server, so status and body
        // play no part.
        QTest::newRow("not https") << 200 << record("1.3.0") << u"http://127.0.0.1:1/api/app-version"_qs
                                   << QStringList { u"https"_qs };
        // The scheme is right this time, so the check gets as far as connecting, and it is the
        // connection to port 1 that fails.
        QTest::newRow("no connection") << 200 << record("1.3.0") << u"https://127.0.0.1:1/api/app-version"_qs
                                       << QStringList { u"could not be reached"_qs, u"connected to the internet"_qs };
    }
    void failuresSayWhy()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, address);
        QFETCH(QStringList, words);
        answer(status, body);
        if (!address.isEmpty())
            m_defaults->setText(UpdateChecker::appVersionURLKey, address);
        QCoro::waitFor(m_checker->checkManually());
        QCOMPARE(m_checker->manualCheckStatus(), ManualCheckStatus::failed);
        // Prints the whole reason when a fragment is missing, since the fragment alone would not
        // show what was said instead.
        for (const QString &word : words)
            QVERIFY2(m_checker->failureReason().contains(word, Qt::CaseInsensitive), qPrintable(m_checker->failureReason()));
        // Dismissed, the reason goes with the status.
        m_checker->setManualCheckStatus(std::nullopt);
        QCOMPARE(m_checker->failureReason(), QString());
    }

    void untrustedServerFails()
    {
        answer(200, record("1.3.0"));
        // Takes the place of the fixture's transport. The server and its answer are those that
        // give an offer elsewhere in this class, so the failure can only come from the connection.
        NetworkHttpTransport systemTrust;
        // The function for opening addresses is left empty; a failed check makes no offer, so
        // nothing is there to be opened.
        UpdateChecker checker(*m_defaults, systemTrust, { QStringLiteral("1.2.0"), { 12, 0, 0 }, {} });
        QCoro::waitFor(checker.checkManually());
        QCOMPARE(checker.manualCheckStatus(), ManualCheckStatus::failed);
    }

    void manualChecksShareOneRequest()
    {
        answer(200, record("1.2.0"));
        QSignalSpy status(m_checker.get(), &UpdateChecker::manualCheckStatusChanged);
        // A QCoro task starts running when it is called, so the first check is already waiting for
        // the network when the second begins. The second has to join it instead of sending its own
        // request.
        QCoro::Task<> first = m_checker->checkManually();
        QCoro::Task<> second = m_checker->checkManually();
        QVERIFY(m_checker->isChecking());
        QCoro::waitFor(first);
        // The second task must finish as well; joining may not leave its caller waiting.
        QCoro::waitFor(second);
        QCOMPARE(m_server->requests.size(), 1);
        // The shared result is announced once, not once per caller.
        QCOMPARE(status.size(), 1);
        QCOMPARE(m_checker->manualCheckStatus(), ManualCheckStatus::upToDate);
        QVERIFY(!m_checker->isChecking());
    }

    void standingOfferIsNotReplacedByAResult()
    {
        answer(200, record("1.3.0"));
        QCoro::waitFor(m_checker->checkAutomatically());
        QVERIFY(m_checker->availableUpdate());
        // Created after the automatic check, so it counts only what the manual one does. That
        // check meets the release already on offer, and neither the offer nor the status may
        // change.
        QSignalSpy offer(m_checker.get(), &UpdateChecker::availableUpdateChanged);
        QCoro::waitFor(m_checker->checkManually());
        QCOMPARE(offer.size(), 0);
        QCOMPARE(m_checker->manualCheckStatus(), std::nullopt);
    }

    void downloadOpensTheAddress()
    {
        answer(200, record("1.3.0"));
        QCoro::waitFor(m_checker->checkManually());
        m_checker->downloadUpdate();
        QCOMPARE(m_opened, QList<QUrl> { QUrl(QStringLiteral("https://kelvo.app/download/Kelvo.tar.xz")) });
        // Downloading closes the offer but does not mark the version as skipped, so a later launch
        // is free to offer it again.
        QCOMPARE(m_checker->availableUpdate(), std::nullopt);
        QVERIFY(!m_defaults->contains(UpdateChecker::skippedVersionKey));
    }

    void skipHoldsAtLaunchOnly()
    {
        answer(200, record("1.3.0"));
        QCoro::waitFor(m_checker->checkAutomatically());
        m_checker->skipThisVersion();
        // Stores the version text exactly as the record gave it, which matters because
        // isApplicable compares the skip as text.
        QCOMPARE(m_defaults->textValue(UpdateChecker::skippedVersionKey), QStringLiteral("1.3.0"));
        QCOMPARE(m_checker->availableUpdate(), std::nullopt);
        QVERIFY(m_opened.isEmpty());

        // The new checker shares only the stored defaults with the old one, so the missing offer
        // below must come from the saved skip and not from something remembered in the object.
        makeChecker();
        QCoro::waitFor(m_checker->checkAutomatically());
        QCOMPARE(m_checker->availableUpdate(), std::nullopt);
        QCoro::waitFor(m_checker->checkManually());
        QCOMPARE(m_checker->availableUpdate()->version, QStringLiteral("1.3.0"));
    }
};

// Runs with a QCoreApplication, enough for the event loop that network and coroutines need, so no
// display is required.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
