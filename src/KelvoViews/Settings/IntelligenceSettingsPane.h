#pragma once

#include "AIKit/AIProviderKind.h"
#include "PersistenceKit/SecretStore.h"

#include <QWidget>
#include <functional>
#include <initializer_list>
#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace kelvo {

class AIConfigStore;
class APIKeyStore;
class AppSettings;
class DSFormSection;
class DSSymbolView;

// The "Intelligence" pane of the settings window: the AI provider, the API
// key of that provider in the desktop keyring (saved, or removed after the
// user confirms), the model the provider is used with, how many new tasks one
// assistant reply may propose and the user's "About you" profile. It never
// shows a stored key; the typed key lives only in the key field, which is
// emptied when the key is saved.
//
// With "Off" chosen only the provider picker and its footer are shown. Every
// key save or removal raises the settings' aiKeyVersion, so that the AI
// service is made again with the new key.
//
// The settings window makes the pane with the program's settings, key store
// and AI configuration (KelvoMacApp's aiKeyStore() and aiConfigStore()); all
// three must outlive it. Main thread only.
class IntelligenceSettingsPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IntelligenceSettingsPane)

public:
    // Asked before a key is removed; true removes it. The default asks the
    // user in a dialog over the pane.
    using RemovalConfirmation = std::function<bool(QWidget *pane, AIProviderKind provider)>;

    // What went wrong with the keyring, and what the user can do about it.
    static QString saveFailedMessage(const SecretError &error);
    static QString removeFailedMessage(const SecretError &error);

    IntelligenceSettingsPane(AppSettings &settings, APIKeyStore &keys, const AIConfigStore &config,
        QWidget *parent = nullptr, RemovalConfirmation confirmRemoval = {});
    ~IntelligenceSettingsPane() override;

    // The message of the last failed save or removal; empty when none.
    QString errorMessage() const;
    bool showsStoredKey() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void providerChanged();
    void refreshKeyState();
    void showProvider();
    void showKeyState();
    void showError(const QString &message);
    void showAccent();
    void updateSaveButton();
    void fitProfileHeight();
    QCoro::Task<void> saveKey();
    QCoro::Task<void> removeKey();
    bool isFocusOn(std::initializer_list<QWidget *> widgets) const;
    // After a save or removal: the keyboard to the key's row as it shows
    // now (Remove, or the key field), when it is still where the busy row
    // left it (`parked`).
    void returnKeyboardToKeyRow(QWidget *parked);

    AppSettings &m_settings;
    APIKeyStore &m_keys;
    const AIConfigStore &m_config;
    RemovalConfirmation m_confirmRemoval;

    bool m_hasStoredKey = false;
    bool m_busy = false; // a save or removal is running
    // Raised by every change of provider: a save that finishes for an
    // earlier provider leaves the current one's field and message alone.
    int m_providerGeneration = 0;

    QComboBox *m_providerPicker = nullptr; // child
    DSFormSection *m_providerSection = nullptr; // child
    DSFormSection *m_assistantSection = nullptr; // child
    DSFormSection *m_profileSection = nullptr; // child
    QWidget *m_keyInputRow = nullptr; // child
    QLineEdit *m_keyInput = nullptr; // child
    QPushButton *m_saveButton = nullptr; // child
    QWidget *m_storedRow = nullptr; // child
    DSSymbolView *m_storedSymbol = nullptr; // child
    QLabel *m_storedLabel = nullptr; // child
    QPushButton *m_removeButton = nullptr; // child
    QWidget *m_statusRow = nullptr; // child
    QLabel *m_statusLabel = nullptr; // child
    QLabel *m_modelLabel = nullptr; // child
    QLabel *m_consoleLink = nullptr; // child
    QSpinBox *m_createLimit = nullptr; // child
    QPlainTextEdit *m_profile = nullptr; // child
};

} // namespace kelvo
