/*
 * Builds the pane's rows once, then keeps them in step with the settings, the key store and the AI
 * configuration. A pick in the provider picker goes to the settings first; their change signal
 * then runs providerChanged(), so a change made elsewhere takes the same path. saveKey() and
 * removeKey() are coroutines that wait for the keyring: m_busy keeps the key controls off
 * meanwhile, and m_providerGeneration tells whether the provider changed during the wait. After
 * the wait both call refreshKeyState(), which asks the store again and picks the row to show.
 */
#include "KelvoViews/Settings/IntelligenceSettingsPane.h"

#include "AIKit/AIConfigStore.h"
#include "AIKit/APIKeyStore.h"
#include "AIKit/APIKeyText.h"
#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSGroupedForm.h"
#include "DesignSystem/DSSymbolView.h"
#include "DesignSystem/DSTextLabel.h"
#include "KelvoState/Settings/AppSettings.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <algorithm>

namespace kelvo {

namespace {

constexpr int keyFieldWidth = 220;
constexpr int minimumProfileLines = 3;
constexpr int maximumProfileLines = 8;
// Both ends of the spin box's range; the constructor and the settings' change handler clamp to the
// same pair, so the box and the clamped value can't disagree.
constexpr int createLimitMinimum = 1;
constexpr int createLimitMaximum = 25;

// The error text: red, readable on the light and the dark form.
const DSDynamicColor &errorColor()
{
    static const DSDynamicColor color(dsHex(0xC4281C), dsHex(0xFF6961));
    return color;
}

// Works on a copy of the widget's palette and replaces only WindowText, the role a QLabel draws
// its text with by default; the other roles stay as they were.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QHBoxLayout *makeGroup()
{
    auto *group = new QHBoxLayout;
    group->setSpacing(8);
    return group;
}

// The keyring's own words for an error, to stand inside a sentence.
QString keyringDetail(const SecretError &error)
{
    // The callers put the detail before their own full stop, so the message's stops are cut:
    // "Access denied." becomes "Access denied" and the sentence ends with one stop. A message of
    // nothing but stops or white space comes out empty, and the callers then use a sentence
    // without a detail.
    QString detail = error.message.trimmed();
    while (detail.endsWith(QLatin1Char('.')))
        detail.chop(1);
    return detail;
}

bool askBeforeRemoving(QWidget *pane, AIProviderKind provider)
{
    DSAlert box(IntelligenceSettingsPane::tr("Remove the %1 API key?").arg(displayName(provider)),
        IntelligenceSettingsPane::tr("The key is deleted from the keyring. AI actions stay off until you save "
                                     "a key again."),
        pane);
    QPushButton *remove = box.addButton(IntelligenceSettingsPane::tr("Remove"), DSAlert::Role::destructive);
    box.addCancelButton();
    // Blocks in the dialog's own event loop until it is answered. Only a click on Remove counts as
    // a yes; Cancel, or closing the box in another way, leaves the key alone.
    box.exec();
    return box.clickedButton() == remove;
}

} // namespace

QString IntelligenceSettingsPane::saveFailedMessage(const SecretError &error)
{
    // Trying again helps only once the keyring can answer: each message says
    // what stands in the way and what to do about it.
    switch (error.kind) {
    case SecretError::Kind::unavailable:
        return tr("Couldn't save the key: no keyring service is running on this computer. Start one (for example "
                  "GNOME Keyring or KWallet), then save the key again. Your previous key is unchanged.");
    case SecretError::Kind::locked:
        return tr("Couldn't save the key: the keyring is locked. Save the key again and unlock the keyring with "
                  "its password when asked. Your previous key is unchanged.");
    case SecretError::Kind::cancelled:
        return tr("The key wasn't saved because the keyring's unlock was cancelled. Save the key again and unlock "
                  "the keyring when asked. Your previous key is unchanged.");
    case SecretError::Kind::noKeyring:
        return tr("Couldn't save the key: there is no keyring to keep it in, because creating one was cancelled. "
                  "Save the key again and create the keyring when asked. Your previous key is unchanged.");
    // Has no advice of its own, so it leaves the switch for the general sentence below, which
    // carries the keyring's message when there is one.
    case SecretError::Kind::other:
        break;
    }
    const QString detail = keyringDetail(error);
    if (detail.isEmpty())
        return tr("Couldn't save the key to the keyring. Your previous key is unchanged.");
    return tr("Couldn't save the key to the keyring: %1. Your previous key is unchanged.").arg(detail);
}

QString IntelligenceSettingsPane::removeFailedMessage(const SecretError &error)
{
    switch (error.kind) {
    case SecretError::Kind::unavailable:
        return tr("Couldn't remove the key: no keyring service is running on this computer. Start one (for "
                  "example GNOME Keyring or KWallet), then remove the key again.");
    case SecretError::Kind::locked:
        return tr("Couldn't remove the key: the keyring is locked. Remove the key again and unlock the keyring "
                  "with its password when asked.");
    case SecretError::Kind::cancelled:
        return tr("The key wasn't removed because the keyring's unlock was cancelled. Remove the key again and "
                  "unlock the keyring when asked.");
    // Unlike the save message for the same kind, this one asks for no second try: without a
    // keyring there is nothing to delete.
    case SecretError::Kind::noKeyring:
        return tr("There is no key to remove: the keyring it would be kept in does not exist.");
    case SecretError::Kind::other:
        break;
    }
    const QString detail = keyringDetail(error);
    if (detail.isEmpty())
        return tr("Couldn't remove the key from the keyring.");
    return tr("Couldn't remove the key from the keyring: %1.").arg(detail);
}

IntelligenceSettingsPane::IntelligenceSettingsPane(AppSettings &settings, APIKeyStore &keys,
    const AIConfigStore &config, QWidget *parent, RemovalConfirmation confirmRemoval)
    : QWidget(parent)
    , m_settings(settings)
    , m_keys(keys)
    , m_config(config)
    , m_confirmRemoval(confirmRemoval ? std::move(confirmRemoval) : RemovalConfirmation(askBeforeRemoving))
{
    QVBoxLayout *form = DSGroupedForm::makeLayout(this);

    // The provider picker.
    DSFormSection *pickerSection = DSGroupedForm::addSection(form, QString(),
        tr("AI actions send only the text you run them on to the selected provider. Nothing is ever sent "
           "automatically, and every AI result is a suggestion you confirm before it is saved. Voice capture "
           "is transcribed on this computer — only the transcript text is sent."),
        this);
    m_providerPicker = new QComboBox(pickerSection->box());
    m_providerPicker->setAccessibleName(tr("AI provider"));
    // "Off" must stay the first item: the handler for provider changes selects index 0 when the
    // settings hold no provider. The other items carry the provider's raw value as data, which
    // findData() looks up, so their order is free.
    m_providerPicker->addItem(tr("Off"));
    for (AIProviderKind kind : allAIProviderKinds)
        m_providerPicker->addItem(displayName(kind), rawValue(kind));
    QHBoxLayout *pickerGroup = makeGroup();
    pickerGroup->addWidget(m_providerPicker);
    DSGroupedForm::addRow(pickerSection, tr("AI provider"), pickerGroup);

    // The chosen provider: its key and its model.
    m_providerSection = DSGroupedForm::addSection(form, QStringLiteral(" "), QString(), this);
    QWidget *providerBox = m_providerSection->box();

    m_keyInput = new QLineEdit(providerBox);
    m_keyInput->setEchoMode(QLineEdit::Password);
    m_keyInput->setAccessibleName(tr("API key"));
    m_keyInput->setFixedWidth(keyFieldWidth);
    m_saveButton = new QPushButton(tr("Save"), providerBox);
    QHBoxLayout *inputGroup = makeGroup();
    inputGroup->addWidget(m_keyInput, 0, Qt::AlignVCenter);
    inputGroup->addWidget(m_saveButton, 0, Qt::AlignVCenter);
    // This row and the stored-key row below share the title "API key" and stand for the same
    // setting. showKeyState() shows one and hides the other.
    m_keyInputRow = DSGroupedForm::addRow(m_providerSection, tr("API key"), inputGroup);

    m_storedSymbol = new DSSymbolView(
        QStringLiteral("checkmark.circle.fill"), 12, m_settings.accent().textAccent(), providerBox);
    m_storedLabel = new QLabel(tr("Stored in the keyring"), providerBox);
    m_storedLabel->setFont(DSFont::system(12));
    m_removeButton = new QPushButton(tr("Remove"), providerBox);
    QHBoxLayout *storedGroup = makeGroup();
    storedGroup->addWidget(m_storedSymbol, 0, Qt::AlignVCenter);
    storedGroup->addWidget(m_storedLabel, 0, Qt::AlignVCenter);
    storedGroup->addStretch(0);
    storedGroup->addWidget(m_removeButton, 0, Qt::AlignVCenter);
    m_storedRow = DSGroupedForm::addRow(m_providerSection, tr("API key"), storedGroup);

    m_statusLabel = new QLabel(providerBox);
    m_statusLabel->setFont(DSFont::system(12));
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *statusSymbol
        = new DSSymbolView(QStringLiteral("exclamationmark.triangle.fill"), 12, errorColor(), providerBox);
    QHBoxLayout *statusGroup = makeGroup();
    statusGroup->addWidget(statusSymbol, 0, Qt::AlignVCenter);
    statusGroup->addWidget(m_statusLabel, 1, Qt::AlignVCenter);
    m_statusRow = DSGroupedForm::addRow(m_providerSection, tr("Status"), statusGroup);
    // As wide as the key field and its button, so the message wraps
    // into two lines at most.
    m_statusLabel->setMinimumWidth(keyFieldWidth + 80);

    m_modelLabel = new DSTextLabel(QString(), providerBox->font(), DSColor::textSecondary(), providerBox);
    m_modelLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QHBoxLayout *modelGroup = makeGroup();
    modelGroup->addWidget(m_modelLabel);
    DSGroupedForm::addRow(m_providerSection, tr("Model"), modelGroup);

    // A child of the section rather than of its box, and added to the section's own layout, so it
    // isn't one of the box's rows.
    m_consoleLink = new QLabel(m_providerSection);
    m_consoleLink->setFont(DSFont::system(11));
    m_consoleLink->setContentsMargins(12, 0, 12, 0);
    m_consoleLink->setTextFormat(Qt::RichText);
    m_consoleLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_providerSection->layout()->addWidget(m_consoleLink);

    // The assistant's limit.
    m_assistantSection = DSGroupedForm::addSection(form, tr("Kelvo Assistant"),
        tr("The most tasks one assistant reply may create. Every proposed task still needs your confirmation."),
        this);
    m_createLimit = new QSpinBox(m_assistantSection->box());
    m_createLimit->setRange(createLimitMinimum, createLimitMaximum);
    m_createLimit->setAccessibleName(tr("New tasks per request"));
    // A stored limit outside the range is clamped for display: 40 shows as 25, and 0 as 1. The
    // clamp runs on the 64-bit value, before the cast to int could cut it. valueChanged isn't
    // connected yet, so opening the pane doesn't write the clamped number back.
    m_createLimit->setValue(int(std::clamp<qint64>(
        m_settings.aiAssistantCreateLimit(), createLimitMinimum, createLimitMaximum)));
    QHBoxLayout *limitGroup = makeGroup();
    limitGroup->addWidget(m_createLimit);
    DSGroupedForm::addRow(m_assistantSection, tr("New tasks per request"), limitGroup);

    // The user's profile.
    m_profileSection = DSGroupedForm::addSection(form, tr("About you"),
        tr("Optional. Sent along with every AI action as background — who you are, the language you write in, "
           "how you like results phrased. AI still only runs when you invoke it."),
        this);
    m_profile = new QPlainTextEdit(m_profileSection->box());
    m_profile->setAccessibleName(tr("About you"));
    m_profile->setPlaceholderText(tr("I write my notes in Slovak. Keep summaries short…"));
    m_profile->setFrameShape(QFrame::NoFrame);
    m_profile->setTabChangesFocus(true);
    DSGroupedForm::clearBase(m_profile);
    // Filled before textChanged is connected below, so loading the stored profile isn't taken for
    // an edit and saved again.
    m_profile->setPlainText(m_settings.aiUserContext());
    m_profileSection->addWidget(m_profile);
    form->addStretch(1);

    if (m_settings.aiProvider())
        m_providerPicker->setCurrentIndex(m_providerPicker->findData(rawValue(*m_settings.aiProvider())));

    // Only writes the setting. The rest of the pane is updated by the aiProviderChanged handler
    // below, which also serves changes that don't come from this picker.
    connect(m_providerPicker, &QComboBox::currentIndexChanged, this, [this] {
        m_settings.setAIProvider(aiProviderKindFromRaw(m_providerPicker->currentData().toString()));
    });
    connect(&m_settings, &AppSettings::aiProviderChanged, this, [this] {
        const int index = m_settings.aiProvider()
            ? m_providerPicker->findData(rawValue(*m_settings.aiProvider()))
            : 0;
        // After a pick in this pane the picker already stands on the right item. After a change
        // from elsewhere it is moved here, and its own signal then writes back the provider the
        // settings already hold.
        if (m_providerPicker->currentIndex() != index)
            m_providerPicker->setCurrentIndex(index);
        providerChanged();
    });
    connect(m_keyInput, &QLineEdit::textChanged, this, &IntelligenceSettingsPane::updateSaveButton);
    // Return follows the same rule as the Save button, so it does nothing for an empty or broken
    // key, or while the keyring is at work.
    connect(m_keyInput, &QLineEdit::returnPressed, this, [this] {
        if (m_saveButton->isEnabled())
            saveKey();
    });
    // The returned task is dropped on purpose: a QCoro task starts running at the call and goes on
    // without its handle. The pane may therefore be gone when it resumes, which is why saveKey()
    // and removeKey() watch it with a QPointer.
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveKey(); });
    connect(m_removeButton, &QPushButton::clicked, this, [this] { removeKey(); });
    // The link's own address is ignored; the page is looked up again for the provider that is
    // chosen at the time of the click.
    connect(m_consoleLink, &QLabel::linkActivated, this, [this] {
        if (m_settings.aiProvider())
            QDesktopServices::openUrl(apiKeysURL(*m_settings.aiProvider()));
    });
    connect(m_createLimit, &QSpinBox::valueChanged, this,
        [this](int value) { m_settings.setAIAssistantCreateLimit(value); });
    // Brings a limit set elsewhere into the box. If that changes the box's number, valueChanged
    // writes the shown, clamped number to the settings; for an equal number setValue() emits
    // nothing, so the exchange comes to rest.
    connect(&m_settings, &AppSettings::aiAssistantCreateLimitChanged, this, [this] {
        m_createLimit->setValue(int(std::clamp<qint64>(
            m_settings.aiAssistantCreateLimit(), createLimitMinimum, createLimitMaximum)));
    });
    // Each edit is stored at once, without a Save button, and may add or remove a line, so the
    // height is fitted again.
    connect(m_profile, &QPlainTextEdit::textChanged, this, [this] {
        m_settings.setAIUserContext(m_profile->toPlainText());
        fitProfileHeight();
    });
    connect(&m_settings, &AppSettings::accentIDChanged, this, &IntelligenceSettingsPane::showAccent);
    connect(&m_config, &AIConfigStore::configChanged, this, &IntelligenceSettingsPane::showProvider);
    // The keys are read from the keyring once at start-up; a pane shown
    // before that learns the key state when the read finishes.
    connect(&m_keys, &APIKeyStore::loaded, this, &IntelligenceSettingsPane::refreshKeyState);

    // The first fill, once all the widgets exist. It takes the steps of providerChanged() one by
    // one, because there is no earlier provider whose typed key or running save has to be set
    // aside.
    fitProfileHeight();
    showError(QString());
    showProvider();
    refreshKeyState();
}

IntelligenceSettingsPane::~IntelligenceSettingsPane() = default;

QString IntelligenceSettingsPane::errorMessage() const
{
    // Asks isHidden() and not isVisible(): the latter is also false while the pane itself isn't on
    // screen, and a message would then seem to be missing.
    return m_statusRow->isHidden() ? QString() : m_statusLabel->text();
}

bool IntelligenceSettingsPane::showsStoredKey() const
{
    // The answer of the last refreshKeyState(), not a fresh question to the store.
    return m_hasStoredKey;
}

void IntelligenceSettingsPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The error colour follows a change between light and dark.
    if (event->type() == QEvent::PaletteChange)
        setTextColor(m_statusLabel, errorColor().resolve(dsAppearance(this)));
}

void IntelligenceSettingsPane::providerChanged()
{
    // A save or removal still running took the old number, so its result no longer touches the
    // field or the message. The key field is emptied next, so that a key typed for one provider
    // can't be saved under another.
    ++m_providerGeneration;
    m_keyInput->clear();
    showError(QString());
    showProvider();
    refreshKeyState();
}

void IntelligenceSettingsPane::refreshKeyState()
{
    const std::optional<AIProviderKind> provider = m_settings.aiProvider();
    // With "Off" chosen the store isn't asked and the state is "no key". Called when the store has
    // loaded, when the provider changes and after a save or removal.
    m_hasStoredKey = provider && m_keys.hasKey(*provider);
    showKeyState();
}

void IntelligenceSettingsPane::showProvider()
{
    const std::optional<AIProviderKind> provider = m_settings.aiProvider();
    m_providerSection->setVisible(provider.has_value());
    m_assistantSection->setVisible(provider.has_value());
    m_profileSection->setVisible(provider.has_value());
    // With "Off" chosen the three sections are hidden, so their old texts can stay; they are
    // written again when a provider is picked.
    if (!provider)
        return;
    m_providerSection->header()->setText(displayName(*provider));
    m_keyInput->setPlaceholderText(keyPlaceholder(*provider));
    m_modelLabel->setText(m_config.model(*provider));
    // The label shows rich text, so both the address and the words are escaped: an "&" in either
    // would otherwise be read as the start of an HTML entity.
    m_consoleLink->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                               .arg(apiKeysURL(*provider).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                   tr("Create an API key in the %1 console…").arg(displayName(*provider))
                                       .toHtmlEscaped()));
}

void IntelligenceSettingsPane::showKeyState()
{
    m_keyInputRow->setVisible(!m_hasStoredKey);
    m_storedRow->setVisible(m_hasStoredKey);
    // Called both when a keyring job starts and when it ends, so it has to set the controls either
    // way. The provider picker isn't among them: the provider can change during a job.
    m_keyInput->setEnabled(!m_busy);
    m_removeButton->setEnabled(!m_busy);
    updateSaveButton();
}

void IntelligenceSettingsPane::showError(const QString &message)
{
    m_statusLabel->setText(message);
    setTextColor(m_statusLabel, errorColor().resolve(dsAppearance(this)));
    m_statusRow->setVisible(!message.isEmpty());
}

void IntelligenceSettingsPane::showAccent()
{
    m_storedSymbol->setColor(m_settings.accent().textAccent());
}

void IntelligenceSettingsPane::updateSaveButton()
{
    // White space, line breaks and invisible characters alike: a field with
    // nothing else in it has no key to save, and they are dropped at the
    // ends. Inside a key they would be sent or refused with every request,
    // so such a key is refused here, as soon as it is pasted, and so is one
    // with any other character that provider keys never hold (keys are
    // printable ASCII).
    const QString key = trimmedAPIKey(m_keyInput->text());
    const bool brokenKey = hasNonKeyCharacter(key);
    m_saveButton->setEnabled(!m_busy && !key.isEmpty() && !brokenKey);
    const QString brokenKeyMessage = tr("This key has a space, a line break or an invisible character inside it. "
                                        "Copy it again from your provider's console, or type it.");
    // Only this method's own message is taken back when the key is whole again. With "ab cd" typed
    // the message shows, and deleting the space clears it; a message about a failed save or
    // removal stays while the user types.
    if (brokenKey)
        showError(brokenKeyMessage);
    else if (m_statusLabel->text() == brokenKeyMessage)
        showError(QString());
}

bool IntelligenceSettingsPane::isFocusOn(std::initializer_list<QWidget *> widgets) const
{
    // Asks the window for its focus widget instead of each widget for hasFocus(), so the answer
    // also holds while the window isn't the active one.
    return std::find(widgets.begin(), widgets.end(), window()->focusWidget()) != widgets.end();
}

void IntelligenceSettingsPane::returnKeyboardToKeyRow(QWidget *parked)
{
    // While the keyring worked, the key's controls were off and the keyboard
    // went on down the pane (to the console link); it comes back to the row
    // that now shows, unless the user took it elsewhere meanwhile.
    if (window()->focusWidget() != parked)
        return;
    (m_hasStoredKey ? static_cast<QWidget *>(m_removeButton) : m_keyInput)->setFocus(Qt::OtherFocusReason);
}

void IntelligenceSettingsPane::fitProfileHeight()
{
    // Grows with the text from three lines to eight, then scrolls.
    DSGroupedForm::fitTextHeight(m_profile, minimumProfileLines, maximumProfileLines);
}

QCoro::Task<void> IntelligenceSettingsPane::saveKey()
{
    const std::optional<AIProviderKind> provider = m_settings.aiProvider();
    // The busy flag covers saving and removing together, so a second job can't start before the
    // first has finished.
    if (!provider || m_busy)
        co_return;
    const QPointer<IntelligenceSettingsPane> self(this);
    // Compared after the wait in place of the provider itself. If a save starts at 3 and the user
    // switches to another provider and back, the number is 5: the same provider is chosen again,
    // yet the field was emptied meanwhile and the late result leaves it alone.
    const int generation = m_providerGeneration;
    // Must be read before showKeyState(), which turns off the focused control and so moves the
    // keyboard on. The widget it lands on is read afterwards, as `parked`.
    const bool hadKeyboard = isFocusOn({ m_keyInput, m_saveButton });
    m_busy = true;
    showKeyState();
    QWidget *parked = window()->focusWidget();
    const APIKeyStore::Change saved = co_await m_keys.save(m_keyInput->text(), *provider);
    // The pane can be destroyed during the wait; from here on no member may be used unless it
    // still exists. The provider was copied before the wait for the same reason that it may change
    // meanwhile.
    if (!self)
        co_return;
    // Runs when the coroutine ends, after refreshKeyState() has turned the controls on and shown
    // the right row. Called at this point instead, setFocus() would meet controls that are still
    // off.
    const auto keepKeyboard = qScopeGuard([this, hadKeyboard, parked] {
        if (hadKeyboard)
            returnKeyboardToKeyRow(parked);
    });
    m_busy = false;
    const bool sameProvider = generation == m_providerGeneration;
    if (saved) {
        if (sameProvider) {
            m_keyInput->clear();
            showError(QString());
        }
    } else if (sameProvider) {
        // The error is read only on this branch, so a failed change has to carry one. The typed
        // key stays in the field for another try.
        showError(saveFailedMessage(*saved.error));
    }
    // Needed even when the provider has changed: the controls were turned off for the job, and
    // this turns them on again and shows the key state of the provider chosen now.
    refreshKeyState();
}

QCoro::Task<void> IntelligenceSettingsPane::removeKey()
{
    const std::optional<AIProviderKind> provider = m_settings.aiProvider();
    // The order matters: the user is asked only when there is a provider and no job is running,
    // and nothing has been changed yet if the answer is no.
    if (!provider || m_busy || !m_confirmRemoval(this, *provider))
        co_return;
    const QPointer<IntelligenceSettingsPane> self(this);
    const int generation = m_providerGeneration;
    // Read after the question is answered, since the dialog takes the keyboard while it is open.
    const bool hadKeyboard = isFocusOn({ m_removeButton });
    m_busy = true;
    showKeyState();
    QWidget *parked = window()->focusWidget();
    const APIKeyStore::Change removed = co_await m_keys.remove(*provider);
    if (!self)
        co_return;
    const auto keepKeyboard = qScopeGuard([this, hadKeyboard, parked] {
        if (hadKeyboard)
            returnKeyboardToKeyRow(parked);
    });
    m_busy = false;
    // Success also clears an older message. If the provider changed during the wait, neither the
    // result nor the clearing reaches the current provider's status row.
    if (generation == m_providerGeneration)
        showError(removed ? QString() : removeFailedMessage(*removed.error));
    // After a removal the store has no key for this provider, so the key field takes the place of
    // the stored row; after a failure the row follows whatever the store still reports.
    refreshKeyState();
}

} // namespace kelvo
