#include "AIKit/AIConfigStore.h"
#include "AIKit/APIKeyStore.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/Settings/IntelligenceSettingsPane.h"
#include "PersistenceKit/MemorySecretStore.h"
#include "PersistenceKit/UserDefaults.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvo;

namespace {

const QString kService = QString::fromLatin1(APIKeyStore::service);
const SecretError kLocked { SecretError::Kind::locked, QStringLiteral("The keyring is locked") };

// The pane over real settings, a key store over a keyring in memory and a
// configuration store that never fetches.
struct PaneFixture
{
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("settings.json")) };
    MemorySecretStore secrets;
    APIKeyStore keys { secrets };
    std::unique_ptr<AIConfigStore> config;
    std::unique_ptr<AppSettings> settings;
    int confirmations = 0;
    bool confirm = true;
    std::unique_ptr<IntelligenceSettingsPane> pane;

    explicit PaneFixture(std::optional<AIProviderKind> provider = AIProviderKind::claude,
        const QByteArray &cachedConfig = {})
    {
        if (!cachedConfig.isEmpty())
            defaults.setBytes(QString::fromLatin1(AIConfigStore::cachedKey), cachedConfig);
        config = std::make_unique<AIConfigStore>(
            defaults, [] { return QDateTime::currentDateTimeUtc(); },
            [](QUrl) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
        settings = std::make_unique<AppSettings>(defaults, AppSettings::Services {});
        // As the program wires it: a stored key raises the key version.
        settings->followKeys(keys);
        settings->setAIProvider(provider);
    }

    IntelligenceSettingsPane &show()
    {
        keys.load();
        pane = std::make_unique<IntelligenceSettingsPane>(*settings, keys, *config, nullptr,
            [this](QWidget *, AIProviderKind) {
                ++confirmations;
                return confirm;
            });
        pane->show();
        return *pane;
    }

    template<typename T>
    T *find(const QString &accessibleName) const
    {
        for (T *widget : pane->findChildren<T *>()) {
            if (widget->accessibleName() == accessibleName)
                return widget;
        }
        return nullptr;
    }
    QPushButton *button(const QString &text) const
    {
        for (QPushButton *widget : pane->findChildren<QPushButton *>()) {
            if (widget->text() == text)
                return widget;
        }
        return nullptr;
    }
    QLabel *label(const QString &text) const
    {
        for (QLabel *widget : pane->findChildren<QLabel *>()) {
            if (widget->text() == text)
                return widget;
        }
        return nullptr;
    }
    bool shows(QWidget *widget) const { return widget && widget->isVisibleTo(pane.get()); }

    QLineEdit *keyField() const { return find<QLineEdit>(QStringLiteral("API key")); }
    QPushButton *saveButton() const { return button(QStringLiteral("Save")); }
    QPushButton *removeButton() const { return button(QStringLiteral("Remove")); }
    QLabel *storedLabel() const { return label(QStringLiteral("Stored in the keyring")); }
    std::optional<QByteArray> stored(AIProviderKind kind) const { return secrets.secret(kService, rawValue(kind)); }
};

// A keyring that holds each write and removal until the user has answered
// its unlock prompt (answer()), over a keyring in memory.
class PromptingSecretStore final : public QObject, public SecretStore
{
    Q_OBJECT

public:
    MemorySecretStore inner;

    QCoro::Task<SecretReadResult> read(QString service, QString account) override
    {
        co_return co_await inner.read(std::move(service), std::move(account));
    }
    QCoro::Task<std::optional<SecretError>> write(QString service, QString account, QByteArray secret) override
    {
        co_await qCoro(this, &PromptingSecretStore::answered);
        co_return co_await inner.write(std::move(service), std::move(account), std::move(secret));
    }
    QCoro::Task<std::optional<SecretError>> remove(QString service, QString account) override
    {
        co_await qCoro(this, &PromptingSecretStore::answered);
        co_return co_await inner.remove(std::move(service), std::move(account));
    }
    void answer() { Q_EMIT answered(); }

Q_SIGNALS:
    void answered();
};

} // namespace

class TestIntelligencePane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void providerPickerAndOff()
    {
        PaneFixture fixture(std::nullopt);
        fixture.show();
        auto *picker = fixture.find<QComboBox>(QStringLiteral("AI provider"));
        QVERIFY(picker);
        QStringList options;
        for (int i = 0; i < picker->count(); ++i)
            options.append(picker->itemText(i));
        QCOMPARE(options, (QStringList { u"Off"_qs, u"Claude (Anthropic)"_qs, u"OpenAI"_qs }));
        QCOMPARE(picker->currentIndex(), 0);
        // With "Off" the form ends after the picker.
        QVERIFY(!fixture.shows(fixture.keyField()));
        QVERIFY(!fixture.shows(fixture.find<QSpinBox>(QStringLiteral("New tasks per request"))));
        QVERIFY(!fixture.shows(fixture.find<QPlainTextEdit>(QStringLiteral("About you"))));

        picker->setCurrentIndex(2);
        QCOMPARE(fixture.settings->aiProvider(), AIProviderKind::openAI);
        QVERIFY(fixture.shows(fixture.keyField()));
        QVERIFY(fixture.shows(fixture.label(u"OpenAI"_qs)));
        QVERIFY(fixture.shows(fixture.find<QSpinBox>(QStringLiteral("New tasks per request"))));
        QVERIFY(fixture.shows(fixture.find<QPlainTextEdit>(QStringLiteral("About you"))));
        QCOMPARE(fixture.keyField()->placeholderText(), keyPlaceholder(AIProviderKind::openAI));

        picker->setCurrentIndex(0);
        QCOMPARE(fixture.settings->aiProvider(), std::nullopt);
        QVERIFY(!fixture.shows(fixture.keyField()));
    }

    void saveButtonFollowsTheField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("spaces and tabs") << u"  \t "_qs << false;
        QTest::newRow("only line breaks") << u"\n\r\n"_qs << false;
        QTest::newRow("a key") << u" sk-ant-1 "_qs << true;
    }
    void saveButtonFollowsTheField()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        PaneFixture fixture;
        fixture.show();
        fixture.keyField()->setText(text);
        QCOMPARE(fixture.saveButton()->isEnabled(), enabled);
    }

    // A key copied from a web page or a document: what cannot be seen is
    // dropped at the ends when it is saved; inside the key it is refused at
    // once, before anything is saved or sent.
    void invisibleCharactersInAPastedKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stored"); // empty: refused
        QTest::newRow("zero-width space and byte order mark at the ends")
            << u"\u200B\uFEFFsk-ant-secret\u200B"_qs << QByteArray("sk-ant-secret");
        QTest::newRow("non-breaking spaces and line breaks at the ends")
            << u"\u00A0 sk-ant-secret\u00A0\r\n\u2028"_qs << QByteArray("sk-ant-secret");
        QTest::newRow("word joiner, direction mark and ideographic space")
            << u"\u2060\u200Esk-ant-secret\u3000\u202F"_qs << QByteArray("sk-ant-secret");
        QTest::newRow("zero-width space inside") << u"sk-ant-\u200Bsecret"_qs << QByteArray();
        QTest::newRow("non-breaking space inside") << u"sk-ant-\u00A0secret"_qs << QByteArray();
        QTest::newRow("line break inside") << u"sk-ant-\nsecret"_qs << QByteArray();
        QTest::newRow("space inside") << u"sk-ant- secret"_qs << QByteArray();
        QTest::newRow("soft hyphen inside") << u"sk-ant-\u00ADsecret"_qs << QByteArray();
        // Invisible too, yet neither white space nor a format character:
        // keys are printable ASCII, so nothing else is taken.
        QTest::newRow("Hangul filler inside") << u"sk-ant-\u3164secret"_qs << QByteArray();
        QTest::newRow("combining grapheme joiner inside") << u"sk-ant-\u034Fsecret"_qs << QByteArray();
        QTest::newRow("variation selector inside") << u"sk-ant-\uFE0Fsecret"_qs << QByteArray();
        QTest::newRow("variation selector at the end") << u"sk-ant-secret\uFE0F"_qs << QByteArray();
        QTest::newRow("a letter beyond ASCII") << u"sk-ant-s\u00E9cret"_qs << QByteArray();
    }
    void invisibleCharactersInAPastedKey()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, stored);
        PaneFixture fixture;
        fixture.show();
        fixture.keyField()->setText(text);
        if (stored.isEmpty()) {
            QVERIFY(!fixture.saveButton()->isEnabled());
            QVERIFY(fixture.pane->errorMessage().contains(u"inside"));
            QTest::keyClick(fixture.keyField(), Qt::Key_Return);
            QCoreApplication::processEvents();
            QCOMPARE(fixture.stored(AIProviderKind::claude), std::nullopt);
            // Mended in the field, the key can be saved and the message goes.
            fixture.keyField()->setText(u"sk-ant-secret"_qs);
            QVERIFY(fixture.saveButton()->isEnabled());
            QCOMPARE(fixture.pane->errorMessage(), QString());
            return;
        }
        QVERIFY(fixture.saveButton()->isEnabled());
        QCOMPARE(fixture.pane->errorMessage(), QString());
        QTest::mouseClick(fixture.saveButton(), Qt::LeftButton);
        QTRY_VERIFY(fixture.pane->showsStoredKey());
        QCOMPARE(fixture.stored(AIProviderKind::claude), stored);
        QCOMPARE(fixture.keys.key(AIProviderKind::claude), QString::fromUtf8(stored));
    }

    void savingAKey()
    {
        PaneFixture fixture;
        fixture.show();
        QVERIFY(!fixture.shows(fixture.storedLabel()));
        QTest::keyClicks(fixture.keyField(), u"  sk-ant-secret  "_qs);
        const qint64 version = fixture.settings->aiKeyVersion();
        QTest::mouseClick(fixture.saveButton(), Qt::LeftButton);

        QTRY_VERIFY(fixture.pane->showsStoredKey());
        QCOMPARE(fixture.stored(AIProviderKind::claude), QByteArray("sk-ant-secret"));
        QCOMPARE(fixture.settings->aiKeyVersion(), version + 1);
        QCOMPARE(fixture.keyField()->text(), QString());
        QVERIFY(fixture.shows(fixture.storedLabel()));
        QVERIFY(fixture.shows(fixture.removeButton()));
        QVERIFY(!fixture.shows(fixture.keyField()));
        QCOMPARE(fixture.pane->errorMessage(), QString());
        // The key is never shown anywhere in the pane.
        for (QLabel *label : fixture.pane->findChildren<QLabel *>())
            QVERIFY(!label->text().contains(u"sk-ant-secret"));
    }

    // A key saved or removed while the keyring asks to be unlocked, and the
    // user meanwhile switches to another pane (which goes): the AI features
    // are built again with the key as it is now stored.
    void keyStoredAfterThePaneWent_data()
    {
        QTest::addColumn<bool>("removing");
        QTest::newRow("save") << false;
        QTest::newRow("remove") << true;
    }
    void keyStoredAfterThePaneWent()
    {
        QFETCH(bool, removing);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("settings.json")));
        PromptingSecretStore secrets;
        if (removing)
            secrets.inner.setSecret(kService, rawValue(AIProviderKind::claude), "sk-ant-old");
        APIKeyStore keys(secrets);
        AIConfigStore config(
            defaults, [] { return QDateTime::currentDateTimeUtc(); },
            [](QUrl) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
        // The key each build of the service was made with.
        QList<std::optional<QString>> builtWith;
        AppSettings::Services services;
        services.makeAIService = [&keys, &builtWith](AIProviderKind kind, const QString &) {
            builtWith.append(keys.key(kind));
            return std::shared_ptr<const AIService>();
        };
        AppSettings settings(defaults, services);
        settings.followKeys(keys);
        settings.setAIProvider(AIProviderKind::claude);
        QCoro::waitFor(keys.load());
        const std::optional<QString> before = removing ? std::optional(u"sk-ant-old"_qs) : std::nullopt;
        settings.aiService();
        QCOMPARE(builtWith, QList { before });

        auto pane = std::make_unique<IntelligenceSettingsPane>(
            settings, keys, config, nullptr, [](QWidget *, AIProviderKind) { return true; });
        pane->show();
        if (removing) {
            QPushButton *remove = nullptr;
            for (QPushButton *button : pane->findChildren<QPushButton *>()) {
                if (button->text() == u"Remove")
                    remove = button;
            }
            QVERIFY(remove);
            remove->click();
        } else {
            QLineEdit *field = nullptr;
            for (QLineEdit *edit : pane->findChildren<QLineEdit *>()) {
                if (edit->accessibleName() == u"API key")
                    field = edit;
            }
            QVERIFY(field);
            QTest::keyClicks(field, u"sk-ant-new"_qs);
            QPushButton *save = nullptr;
            for (QPushButton *button : pane->findChildren<QPushButton *>()) {
                if (button->text() == u"Save")
                    save = button;
            }
            QVERIFY(save);
            save->click();
        }
        pane.reset();
        secrets.answer();
        const std::optional<QString> after = removing ? std::nullopt : std::optional(u"sk-ant-new"_qs);
        QTRY_COMPARE(keys.key(AIProviderKind::claude), after);
        settings.aiService();
        QCOMPARE(builtWith, (QList { before, after }));
    }

    void aFailedSaveKeepsTheTextUntilTheProviderChanges()
    {
        PaneFixture fixture;
        fixture.show();
        fixture.secrets.setWriteFailure(kLocked);
        const qint64 version = fixture.settings->aiKeyVersion();
        QTest::keyClicks(fixture.keyField(), u"sk-ant-new"_qs);
        QTest::mouseClick(fixture.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(fixture.pane->errorMessage(), IntelligenceSettingsPane::saveFailedMessage(kLocked));
        QVERIFY(fixture.shows(fixture.label(IntelligenceSettingsPane::saveFailedMessage(kLocked))));
        QCOMPARE(fixture.keyField()->text(), u"sk-ant-new"_qs);
        QCOMPARE(fixture.settings->aiKeyVersion(), version);
        QVERIFY(!fixture.pane->showsStoredKey());
        QCOMPARE(fixture.stored(AIProviderKind::claude), std::nullopt);
        // Typing does not clear the message; choosing another provider does.
        QTest::keyClicks(fixture.keyField(), u"2"_qs);
        QCOMPARE(fixture.pane->errorMessage(), IntelligenceSettingsPane::saveFailedMessage(kLocked));
        fixture.settings->setAIProvider(AIProviderKind::openAI);
        QCOMPARE(fixture.keyField()->text(), QString());
        QCOMPARE(fixture.pane->errorMessage(), QString());
    }

    // A failed save or removal says what stands in the way and what to do,
    // never just to try again.
    void keyringFailuresSayWhatToDo_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message"); // the keyring's own
        QTest::addColumn<bool>("removing");
        QTest::addColumn<QString>("says");
        using Kind = SecretError::Kind;
        const QString notRunning = u"GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name "
                                   "org.freedesktop.secrets was not provided by any .service files"_qs;
        QTest::newRow("no keyring service") << int(Kind::unavailable) << notRunning << false
                                            << u"no keyring service is running"_qs;
        QTest::newRow("locked") << int(Kind::locked) << u"Cannot create an item in a locked collection"_qs << false
                                << u"the keyring is locked"_qs;
        QTest::newRow("unlock cancelled")
            << int(Kind::cancelled) << u"User canceled the operation."_qs << false << u"unlock was cancelled"_qs;
        QTest::newRow("something else") << int(Kind::other) << u"Unknown error."_qs << false
                                        << u"Couldn't save the key to the keyring: Unknown error. Your previous key "
                                           "is unchanged."_qs;
        QTest::newRow("removal, no keyring service")
            << int(Kind::unavailable) << notRunning << true << u"no keyring service is running"_qs;
        QTest::newRow("removal, locked") << int(Kind::locked) << QString() << true << u"the keyring is locked"_qs;
    }
    void keyringFailuresSayWhatToDo()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(bool, removing);
        QFETCH(QString, says);
        PaneFixture fixture;
        if (removing)
            fixture.secrets.setSecret(kService, u"claude"_qs, "sk-ant-old");
        fixture.show();
        fixture.secrets.setWriteFailure(SecretError { SecretError::Kind(kind), message });
        if (removing) {
            QTest::mouseClick(fixture.removeButton(), Qt::LeftButton);
        } else {
            QTest::keyClicks(fixture.keyField(), u"sk-ant-new"_qs);
            QTest::mouseClick(fixture.saveButton(), Qt::LeftButton);
        }
        QTRY_VERIFY(!fixture.pane->errorMessage().isEmpty());
        const QString shown = fixture.pane->errorMessage();
        QVERIFY2(shown.contains(says), qPrintable(shown));
        QVERIFY2(!shown.contains(u"try again"_qs), qPrintable(shown));
        QVERIFY(fixture.shows(fixture.label(shown)));
    }

    void aFailedRemovalIsShown()
    {
        PaneFixture fixture;
        fixture.secrets.setSecret(kService, u"claude"_qs, "sk-ant-old");
        fixture.show();
        QVERIFY(fixture.pane->showsStoredKey());
        fixture.secrets.setWriteFailure(kLocked);
        QTest::mouseClick(fixture.removeButton(), Qt::LeftButton);
        QTRY_COMPARE(fixture.pane->errorMessage(), IntelligenceSettingsPane::removeFailedMessage(kLocked));
        QVERIFY(fixture.shows(fixture.label(IntelligenceSettingsPane::removeFailedMessage(kLocked))));
        QVERIFY(fixture.shows(fixture.storedLabel()));
        QCOMPARE(fixture.stored(AIProviderKind::claude), QByteArray("sk-ant-old"));
        // A removal that works clears the message.
        fixture.secrets.setWriteFailure(std::nullopt);
        QTest::mouseClick(fixture.removeButton(), Qt::LeftButton);
        QTRY_VERIFY(!fixture.pane->showsStoredKey());
        QCOMPARE(fixture.pane->errorMessage(), QString());
    }

    void removingAsksFirst()
    {
        PaneFixture fixture;
        fixture.secrets.setSecret(kService, u"claude"_qs, "sk-ant-1");
        fixture.secrets.setSecret(kService, u"openai"_qs, "sk-2");
        fixture.show();
        const qint64 version = fixture.settings->aiKeyVersion();

        fixture.confirm = false;
        QTest::mouseClick(fixture.removeButton(), Qt::LeftButton);
        QCOMPARE(fixture.confirmations, 1);
        QVERIFY(fixture.stored(AIProviderKind::claude));
        QCOMPARE(fixture.settings->aiKeyVersion(), version);

        fixture.confirm = true;
        QTest::mouseClick(fixture.removeButton(), Qt::LeftButton);
        QTRY_VERIFY(!fixture.pane->showsStoredKey());
        QCOMPARE(fixture.stored(AIProviderKind::claude), std::nullopt);
        QCOMPARE(fixture.settings->aiKeyVersion(), version + 1);
        QVERIFY(fixture.shows(fixture.keyField()));
        // The other provider's key stays, and switching shows it as stored.
        fixture.settings->setAIProvider(AIProviderKind::openAI);
        QVERIFY(fixture.pane->showsStoredKey());
        fixture.settings->setAIProvider(std::nullopt);
        QVERIFY(fixture.stored(AIProviderKind::openAI));
    }

    void aKeyReadAfterThePaneOpenedIsShown()
    {
        PaneFixture fixture;
        fixture.secrets.setSecret(kService, u"claude"_qs, "sk-ant-1");
        fixture.pane = std::make_unique<IntelligenceSettingsPane>(
            *fixture.settings, fixture.keys, *fixture.config);
        QVERIFY(!fixture.pane->showsStoredKey());
        fixture.keys.load();
        QTRY_VERIFY(fixture.pane->showsStoredKey());
    }

    void modelRow_data()
    {
        QTest::addColumn<QByteArray>("cached");
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("model");
        const QByteArray config(R"({"version":2,"models":{"claude":"claude-remote-1"}})");
        QTest::newRow("from the configuration") << config << int(AIProviderKind::claude) << u"claude-remote-1"_qs;
        QTest::newRow("the built-in default") << config << int(AIProviderKind::openAI)
                                              << defaultModel(AIProviderKind::openAI);
        QTest::newRow("no configuration") << QByteArray() << int(AIProviderKind::claude)
                                          << defaultModel(AIProviderKind::claude);
    }
    void modelRow()
    {
        QFETCH(QByteArray, cached);
        QFETCH(int, provider);
        QFETCH(QString, model);
        PaneFixture fixture(AIProviderKind(provider), cached);
        fixture.show();
        QVERIFY(fixture.shows(fixture.label(model)));
    }

    void limitAndProfileWriteTheSettings()
    {
        PaneFixture fixture;
        fixture.show();
        auto *limit = fixture.find<QSpinBox>(QStringLiteral("New tasks per request"));
        QCOMPARE(limit->value(), 10);
        QCOMPARE(limit->minimum(), 1);
        QCOMPARE(limit->maximum(), 25);
        limit->setValue(30);
        QCOMPARE(fixture.settings->aiAssistantCreateLimit(), 25);
        limit->setValue(3);
        QCOMPARE(fixture.settings->aiAssistantCreateLimit(), 3);

        auto *profile = fixture.find<QPlainTextEdit>(QStringLiteral("About you"));
        QCOMPARE(profile->placeholderText(), u"I write my notes in Slovak. Keep summaries short…"_qs);
        QTest::keyClicks(profile, u" Hi"_qs);
        QCOMPARE(fixture.settings->aiUserContext(), u" Hi"_qs);
        QCOMPARE(fixture.defaults.textValue(u"settings.ai.userContext"_qs), std::optional(u" Hi"_qs));
        profile->clear();
        QCOMPARE(fixture.defaults.textValue(u"settings.ai.userContext"_qs), std::optional(QString(u""_qs)));
    }
};

QTEST_MAIN(TestIntelligencePane)
#include "tst_intelligencepane.moc"
