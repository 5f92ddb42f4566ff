/*
 * Shows the state of iCloud sync, one section per connected Microsoft account, and the controls
 * that store a client ID and start a sign-in. Two live queries, over accounts and task lists,
 * drive refreshAccounts, which reuses, makes and retires sections and then has refreshAccount fill
 * them. Signals from the settings, the sync monitor and the sync status lead to the refresh
 * methods, which read the current state afresh. What the user does goes the other way, to the sync
 * object or the settings, and comes back as such a signal. Sign-in errors and the sign-out
 * question appear as alerts over the pane.
 */
#include "KelvoViews/MicrosoftSync/AccountsSettingsPane.h"

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSAppearance.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFocusHold.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSGroupedForm.h"
#include "DesignSystem/DSLabelViews.h"
#include "DesignSystem/DSSymbolView.h"
#include "DesignSystem/DSTextLabel.h"
#include "GraphClient/GraphConfiguration.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/MicrosoftSync/BrowserSignInPrompt.h"
#include "KelvoViews/ViewKit/FocusHandOver.h"
#include "PersistenceKit/LiveQuery.h"
#include "PersistenceKit/LocaleDateFormat.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/TaskList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroTask>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

namespace kelvo {

namespace {

// A status, then what waits to be sent, when anything does.
QString withWaiting(const QString &status, const QString &waiting)
{
    // With "Syncing…" and "2 changes waiting" this gives "Syncing… 2 changes waiting"; an empty
    // second part adds no trailing space.
    return waiting.isEmpty() ? status : status + u' ' + waiting;
}

// Red for the destructive button, readable on the light and the dark form.
const DSDynamicColor &destructiveColor()
{
    static const DSDynamicColor color(dsHex(0xC4281C), dsHex(0xFF6961));
    return color;
}

// The appearance is read from the palette passed in, the pane's, and not from the button's own,
// whose text colour is overridden here. The colour is resolved once and does not follow a later
// theme change, so changeEvent calls this again.
void paintDestructive(QPushButton *button, const QPalette &palette)
{
    QPalette own = button->palette();
    own.setColor(QPalette::ButtonText, destructiveColor().resolve(DSAppearance::fromPalette(palette)));
    button->setPalette(own);
}

// The counterpart for labels, which draw their text in the WindowText role where a button uses
// ButtonText.
void paintDestructiveText(QLabel *label, const QPalette &palette)
{
    QPalette own = label->palette();
    own.setColor(QPalette::WindowText, destructiveColor().resolve(DSAppearance::fromPalette(palette)));
    label->setPalette(own);
}

QLabel *makeLabel(const QString &text, int pixelSize, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(DSFont::system(pixelSize, weight));
    return label;
}

// A symbol, a title over a subtitle, and a badge at the trailing edge: the
// first row of the iCloud and of every account section.
struct IdentityRow
{
    // These pointers are borrowed: the widgets belong to their Qt parents, so a copy of the struct
    // refers to the same row and deletes nothing.
    QWidget *row = nullptr;
    DSSymbolView *symbol = nullptr;
    QLabel *title = nullptr;
    QLabel *subtitle = nullptr;
    DSBadgeView *badge = nullptr;
};

// Title, subtitle and badge start empty, and the caller fills them in through the returned
// pointers. The text column takes the spare width, which pushes the badge to the trailing edge.
IdentityRow makeIdentityRow(const QString &symbol, const DSDynamicColor &color, DSFormSection *section)
{
    IdentityRow parts;
    parts.row = new QWidget(section->box());
    auto *layout = new QHBoxLayout(parts.row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    parts.symbol = new DSSymbolView(symbol, 18, color, parts.row);
    layout->addWidget(parts.symbol, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    parts.title = makeLabel(QString(), 12, QFont::Medium, parts.row);
    parts.subtitle = new DSTextLabel(QString(), DSFont::system(11), DSColor::textSecondary(), parts.row);
    parts.subtitle->setWordWrap(true);
    texts->addWidget(parts.title);
    texts->addWidget(parts.subtitle);
    layout->addLayout(texts, 1);
    parts.badge = new DSBadgeView(QString(), parts.row);
    layout->addWidget(parts.badge, 0, Qt::AlignVCenter);
    section->addWidget(parts.row);
    return parts;
}

// The layout is made without a parent, so the caller has to hand it on; here that is done through
// DSGroupedForm::addRow.
QHBoxLayout *makeGroup(int spacing)
{
    auto *group = new QHBoxLayout;
    group->setSpacing(spacing);
    return group;
}

// A small busy indicator: a bar that runs while it is shown.
QProgressBar *makeBusyIndicator(int width, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    // Equal minimum and maximum of 0 put a QProgressBar in its busy mode, with no percentage to
    // report.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(width, 6);
    // The bar shows no text, so this name is what a screen reader has to announce.
    bar->setAccessibleName(AccountsSettingsPane::tr("In progress"));
    return bar;
}

// The choices of the default-list picker: a name and the Graph id it stands
// for (none for "Tasks (default)" and for lists not in Graph yet).
using ListChoice = std::pair<QString, std::optional<QString>>;

// An item added without an ID holds an invalid QVariant, which is how "no list chosen" stays
// distinct from an ID that is an empty string. An index of -1 gives an invalid QVariant too, and
// so no value.
std::optional<QString> choiceValue(const QComboBox *picker, int index)
{
    const QVariant data = picker->itemData(index);
    return data.isValid() ? std::optional<QString>(data.toString()) : std::nullopt;
}

} // namespace

// The controls of one account and the account they stand for. The signal handlers keep a plain
// pointer to this struct, so it lives behind a unique_ptr: moving that pointer between vectors
// leaves the struct's address as it is. The widgets belong to their Qt parents and are not deleted
// with the struct.
struct AccountsSettingsPane::AccountSection
{
    // One of the account query's results when the section was last refreshed.
    MicrosoftAccount *account = nullptr;
    DSFormSection *section = nullptr; // child of the pane
    IdentityRow identity;
    QProgressBar *progress = nullptr;
    QLabel *status = nullptr;
    QPushButton *syncButton = nullptr;
    QComboBox *defaultList = nullptr;
    // What the picker was last filled with. refreshAccount compares against it and rebuilds the
    // items only on a difference.
    QList<ListChoice> choices;
    QCheckBox *showInUnifiedViews = nullptr;
    QPushButton *signOut = nullptr;
};

// Maps a monitor status to symbol, tint, badge and subtitle without touching a widget;
// refreshICloud applies the result. The tint is a role and not a colour, because the accent can
// change while the pane is open. Only the error case shows the status's own message.
AccountsSettingsPane::ICloudPresentation AccountsSettingsPane::iCloudPresentation(const SyncMonitor::Status &status)
{
    const QString automatic = tr("Notes and internal tasks sync automatically — nothing to configure");
    switch (status.kind) {
    case SyncMonitor::Status::Kind::idle:
        return { QStringLiteral("checkmark.icloud"), ICloudPresentation::Tint::accent, tr("Active"), automatic };
    case SyncMonitor::Status::Kind::syncing:
        return { QStringLiteral("arrow.triangle.2.circlepath.icloud"), ICloudPresentation::Tint::accent,
            tr("Syncing…"), automatic };
    case SyncMonitor::Status::Kind::localOnly:
        return { QStringLiteral("icloud.slash"), ICloudPresentation::Tint::secondary, tr("Off"),
            tr("iCloud sync is off — your tasks and notes stay on this computer.") };
    case SyncMonitor::Status::Kind::error:
        return { QStringLiteral("exclamationmark.icloud"), ICloudPresentation::Tint::orange, tr("Issue"),
            status.message };
    }
    // Reached only with a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new kind is not handled above.
    return {};
}

// The message plays two parts: for an error it is the whole text, while for a running sync or a
// missing sign-in it is what waits to be sent and is appended. The other two kinds ignore it. The
// time of the last sync is converted to local time before it is formatted for the locale.
QString AccountsSettingsPane::statusText(const MicrosoftSyncState::SyncStatus &status, const QLocale &locale)
{
    using Kind = MicrosoftSyncState::SyncStatus::Kind;
    switch (status.kind) {
    case Kind::upToDate:
        return tr("Up to date · %1").arg(LocaleDateFormat::formatTime(status.time.toLocalTime().time(), locale));
    case Kind::error:
        return status.message;
    case Kind::idle:
        return tr("Waiting for first sync");
    case Kind::syncing:
        return withWaiting(tr("Syncing…"), status.message);
    case Kind::needsSignIn:
        return withWaiting(tr("Signed out — sign in again to resume sync"), status.message);
    }
    return {};
}

// Returns HTML for the rich-text footer. The translated sentence is escaped while its placeholders
// are still in it, so the link and the quotation marks put in afterwards keep their markup; the
// inserted platform name and redirect URI are escaped one by one. Passing the three values in a
// single arg call replaces them together, so a percent sign inside one of them is not taken for a
// placeholder.
QString AccountsSettingsPane::registrationHelp()
{
    const QString portal = QStringLiteral("https://portal.azure.com");
    return tr("Sign-in needs a (free) Azure app registration: %1 → App registrations → New. Supported account "
              "types: personal + work/school. Add a %2 platform with the redirect URI %3, then paste the "
              "Application (client) ID above.")
        .toHtmlEscaped()
        .arg(QStringLiteral("<a href=\"%1\">%1</a>").arg(portal),
            QStringLiteral("&quot;%1&quot;").arg(tr("Mobile and desktop applications").toHtmlEscaped()),
            GraphConfiguration::defaultRedirectURI().toHtmlEscaped());
}

QString AccountsSettingsPane::malformedClientIDNote()
{
    return tr("Not saved: an application (client) ID has the form 00000000-0000-0000-0000-000000000000. "
              "Copy it from the app registration's overview page.");
}

// Plain text, unlike registrationHelp: refreshConnectSection escapes it before it goes into the
// same rich-text footer.
QString AccountsSettingsPane::disconnectNote()
{
    return tr("Disconnecting an account only removes its tasks from this app — everything stays untouched in "
              "Microsoft To Do; internal tasks and iCloud sync are unaffected.");
}

// The sync object, the settings and the monitor are borrowed and must outlive the pane. An empty
// `authenticate` means the sign-in goes through the browser; another function given here replaces
// that. Accounts are ordered by when they were added, and lists by their manual order, which is
// also the order in the pickers.
AccountsSettingsPane::AccountsSettingsPane(MicrosoftSyncState &sync, AppSettings &settings,
    const SyncMonitor &monitor, QWidget *parent, MicrosoftAuthenticator::WebAuthentication authenticate)
    : QWidget(parent)
    , m_sync(sync)
    , m_settings(settings)
    , m_monitor(monitor)
    , m_authenticate(std::move(authenticate))
    , m_accounts(std::make_unique<LiveQuery<MicrosoftAccount>>(sync.context(),
          FetchDescriptor<MicrosoftAccount> { {}, { SortDescriptor<MicrosoftAccount>::by(&MicrosoftAccount::addedAt) },
              std::nullopt }))
    , m_lists(std::make_unique<LiveQuery<TaskList>>(sync.context(),
          FetchDescriptor<TaskList> { {}, { SortDescriptor<TaskList>::by(&TaskList::manualOrder) }, std::nullopt }))
{
    // The order in this layout matters: the iCloud section comes first and the Microsoft To Do
    // section after it, and refreshAccounts counts on this when it inserts account sections from
    // index 1.
    m_form = DSGroupedForm::makeLayout(this);

    DSFormSection *iCloud = DSGroupedForm::addSection(m_form, tr("Accounts"), QString(), this);
    const IdentityRow iCloudRow = makeIdentityRow(QString(), m_settings.accent().color(), iCloud);
    iCloudRow.title->setText(tr("iCloud"));
    m_iCloudSymbol = iCloudRow.symbol;
    m_iCloudSubtitle = iCloudRow.subtitle;
    m_iCloudBadge = iCloudRow.badge;

    // The footer's text changes with the client id; the placeholder makes
    // the section create its footer label.
    m_connectSection = DSGroupedForm::addSection(m_form, tr("Microsoft To Do"), QStringLiteral(" "), this);
    QWidget *box = m_connectSection->box();
    m_intro = new DSTextLabel(tr("Connect a Microsoft account (Personal or Work/School) to get full access to your "
                                 "To Do lists. Local tasks can then be moved directly into Microsoft lists."),
        DSFont::system(12), DSColor::textSecondary(), box);
    m_intro->setObjectName(QStringLiteral("intro"));
    m_intro->setWordWrap(true);
    m_connectSection->addWidget(m_intro);

    m_clientIDField = new QLineEdit(box);
    m_clientIDField->setObjectName(QStringLiteral("clientID"));
    m_clientIDField->setAccessibleName(tr("Application (client) ID"));
    m_clientIDField->setPlaceholderText(tr("Application (client) ID"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    m_clientIDField->setFont(mono);
    m_clientIDField->setMinimumWidth(260);
    QHBoxLayout *fieldGroup = makeGroup(8);
    fieldGroup->addWidget(m_clientIDField);
    m_clientIDRow = DSGroupedForm::addRow(m_connectSection, tr("Application (client) ID"), fieldGroup);
    m_clientIDError = makeLabel(QString(), 11, QFont::Normal, box);
    m_clientIDError->setObjectName(QStringLiteral("clientIDError"));
    m_clientIDError->setWordWrap(true);
    paintDestructiveText(m_clientIDError, palette());
    m_clientIDError->hide();
    m_connectSection->addWidget(m_clientIDError);
    // Set before the field's signals are connected, as textChanged leads to refreshConnectSection,
    // which uses the buttons and the indicator made further down.
    m_clientIDField->setText(m_settings.microsoftClientID());

    m_addButton = new QPushButton(box);
    m_addButton->setObjectName(QStringLiteral("addAccount"));
    m_connecting = makeBusyIndicator(60, box);
    auto *addRow = new QWidget(box);
    auto *addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(0, 2, 0, 2);
    addLayout->setSpacing(10);
    addLayout->addWidget(m_addButton, 0, Qt::AlignVCenter);
    addLayout->addWidget(m_connecting, 0, Qt::AlignVCenter);
    addLayout->addStretch(1);
    // Beside the sign-in button rather than the field: the field's row has
    // no room left for it in the settings column.
    m_clearClientID = new QPushButton(tr("Clear ID"), addRow);
    m_clearClientID->setObjectName(QStringLiteral("clearClientID"));
    m_clearClientID->setAccessibleName(tr("Clear the application (client) ID"));
    addLayout->addWidget(m_clearClientID, 0, Qt::AlignVCenter);
    m_connectSection->addWidget(addRow);
    QLabel *footer = m_connectSection->footer();
    // The footer holds either the help with its link or the escaped note, so its format is fixed
    // to rich text and not guessed from the content. The browser-style interaction makes the link
    // reachable by keyboard, which gives the footer a place in the Tab order; showEvent settles
    // where.
    footer->setTextFormat(Qt::RichText);
    footer->setOpenExternalLinks(true);
    footer->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Takes up the spare height below the last section, so the sections stay together at the top.
    m_form->addStretch(1);

    // Return and loss of focus both end the editing, so an ID is stored, or reported as malformed,
    // without a button for it.
    connect(m_clientIDField, &QLineEdit::editingFinished, this, &AccountsSettingsPane::commitClientID);
    // textEdited comes from the user's changes and not from setText, so the error goes as soon as
    // the user starts to correct the ID.
    connect(m_clientIDField, &QLineEdit::textEdited, this, [this] { showClientIDError(QString()); });
    // An ID typed or pasted in full can be used at once: "Add" stores it.
    connect(m_clientIDField, &QLineEdit::textChanged, this, &AccountsSettingsPane::refreshConnectSection);
    connect(m_clearClientID, &QPushButton::clicked, this, [this] {
        m_clientIDField->clear();
        showClientIDError(QString());
        m_settings.setMicrosoftClientID(QString());
    });
    // Both conditions are needed to keep the text: a field that has the focus but was not edited
    // takes the stored ID, and so does an edited one without the focus.
    connect(&m_settings, &AppSettings::microsoftClientIDChanged, this, [this] {
        // The stored ID shows in the field, unless the user is typing another.
        if (!m_clientIDField->hasFocus() || !m_clientIDField->isModified()) {
            m_clientIDField->setText(m_settings.microsoftClientID());
            showClientIDError(QString());
        }
    });
    connect(m_addButton, &QPushButton::clicked, this, &AccountsSettingsPane::connectAccount);
    // Connected after the handler that copies the stored ID into the field. Slots run in the order
    // of their connection, so this one compares the settings with a field that is already up to
    // date.
    connect(&m_settings, &AppSettings::microsoftClientIDChanged, this, &AccountsSettingsPane::refreshConnectSection);
    // The iCloud symbol goes through refreshICloud because its tint may be other than the accent;
    // the account symbols take the accent in each state and are coloured directly.
    connect(&m_settings, &AppSettings::accentIDChanged, this, [this] {
        refreshICloud();
        for (const std::unique_ptr<AccountSection> &section : m_sections)
            section->identity.symbol->setColor(m_settings.accent().color());
    });
    connect(&m_monitor, &SyncMonitor::statusChanged, this, &AccountsSettingsPane::refreshICloud);
    connect(&m_sync.status(), &MicrosoftSyncStatus::isConnectingChanged, this,
        &AccountsSettingsPane::refreshConnectSection);
    connect(&m_sync.status(), &MicrosoftSyncStatus::connectErrorChanged, this,
        &AccountsSettingsPane::showConnectError);
    connect(&m_sync.status(), &MicrosoftSyncStatus::statusesChanged, this, [this] {
        for (const std::unique_ptr<AccountSection> &section : m_sections)
            refreshAccount(*section);
    });
    connect(m_accounts.get(), &LiveQueryBase::resultsChanged, this, &AccountsSettingsPane::refreshAccounts);
    // Task lists lead to the same refresh as accounts, because their names and Graph IDs make up
    // the default-list pickers.
    connect(m_lists.get(), &LiveQueryBase::resultsChanged, this, &AccountsSettingsPane::refreshAccounts);

    refreshICloud();
    refreshAccounts();
    refreshConnectSection();
    // An error that is still set shows once the pane is on screen.
    if (m_sync.status().connectError())
        QTimer::singleShot(0, this, &AccountsSettingsPane::showConnectError);
}

AccountsSettingsPane::~AccountsSettingsPane()
{
    // The field loses the focus as the pane's children are taken down, after
    // this destructor: its editingFinished must not reach the pane by then.
    m_clientIDField->disconnect(this);
}

void AccountsSettingsPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The help under the controls comes after them in Tab order, as on
    // screen (the section made its footer first). Set in the window's
    // chain: in the pane's own, which runs round, the footer already
    // follows the last control and the order would stay as it is.
    if (!event->spontaneous())
        QWidget::setTabOrder(m_clearClientID, m_connectSection->footer());
}

// The red of the sign-out buttons and of the ID error is stored in palettes of their own, so it
// has to be resolved again when the theme turns light or dark.
void AccountsSettingsPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        for (const std::unique_ptr<AccountSection> &section : m_sections)
            paintDestructive(section->signOut, palette());
        if (m_clientIDError)
            paintDestructiveText(m_clientIDError, palette());
    }
}

// Serves the add button as well as the "Sign In…" button of an account that is signed out. A
// malformed ID in the field is not committed here, so the sign-in goes on with what the settings
// hold.
void AccountsSettingsPane::connectAccount()
{
    // An ID pasted and not confirmed yet is the one the user means.
    if (AppSettings::isWellFormedMicrosoftClientID(m_clientIDField->text()))
        commitClientID();
    // A copy, as a later sign-in from the same pane needs the function again.
    MicrosoftAuthenticator::WebAuthentication authenticate = m_authenticate;
    if (!authenticate) {
        // One note per window, made the first time it signs in.
        QWidget *host = window();
        if (!host->findChild<BrowserSignInPrompt *>(QString(), Qt::FindDirectChildrenOnly))
            new BrowserSignInPrompt(m_sync.browserSignIn(), host);
        authenticate = m_sync.browserSignIn().webAuthentication();
    }
    // The engine carries the sign-in on when the pane goes meanwhile.
    QCoro::connect(m_sync.connect(std::move(authenticate)), &m_sync, [] { });
}

// The sign-out happens when the dialog finishes, not here. The account is remembered by its ID and
// not by pointer, since the object may be removed while the question is open.
void AccountsSettingsPane::confirmSignOut(const QString &accountID, const QString &displayName)
{
    m_accountToSignOut = accountID;
    const QString title = tr("Sign out of “%1”?").arg(displayName);
    auto *dialog = new DSAlert(title,
        tr("The account's tasks are removed from this computer only — nothing is deleted in Microsoft To Do."),
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *signOut = dialog->addButton(tr("Sign Out"), DSAlert::Role::destructive);
    dialog->addCancelButton();
    m_signOutDialog = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog, signOut] {
        // Taking the ID out empties the member whatever the answer was, so a cancelled question
        // leaves no account marked for sign-out.
        const std::optional<QString> accountID = std::exchange(m_accountToSignOut, std::nullopt);
        if (dialog->clickedButton() == signOut && accountID)
            m_sync.disconnect(*accountID);
    });
    dialog->open();
}

// Brings the alert in line with the status: no error closes an open alert, a new error replaces
// the message of a visible one, and otherwise an alert is made. Because of this it can be called
// for each change and once at the start.
void AccountsSettingsPane::showConnectError()
{
    const std::optional<QString> &error = m_sync.status().connectError();
    if (!error) {
        if (m_errorAlert)
            m_errorAlert->close();
        return;
    }
    // An alert that is closing (its deletion still pending) takes no new
    // message: a new one is shown.
    if (m_errorAlert && m_errorAlert->isVisible()) {
        m_errorAlert->setMessage(*error);
        return;
    }
    auto *alert = new DSAlert(tr("Microsoft sign-in failed"), *error, this);
    // The sign-in ends in the browser, while the user may be typing here.
    alert->setAppearsUnasked(true);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->addButton(tr("OK"), DSAlert::Role::cancel);
    m_errorAlert = alert;
    // However the alert goes, the error goes with it.
    connect(alert, &QDialog::finished, &m_sync.status(), &MicrosoftSyncStatus::clearConnectError);
    alert->open();
}

// Reads the monitor's current status on each call, so a change of status and a change of accent
// can share it.
void AccountsSettingsPane::refreshICloud()
{
    const ICloudPresentation shown = iCloudPresentation(m_monitor.status());
    m_iCloudSymbol->setSymbol(shown.symbol);
    switch (shown.tint) {
    case ICloudPresentation::Tint::accent:
        m_iCloudSymbol->setColor(m_settings.accent().color());
        break;
    case ICloudPresentation::Tint::secondary:
        m_iCloudSymbol->setColor(DSColor::textSecondary());
        break;
    case ICloudPresentation::Tint::orange:
        m_iCloudSymbol->setColor(DSDynamicColor(DSPalette::orange()));
        break;
    }
    m_iCloudSubtitle->setText(shown.subtitle);
    m_iCloudBadge->setText(shown.badge);
}

// Builds the controls and their connections but leaves the account's values out. The caller has to
// place the section in the layout and call refreshAccount, as refreshAccounts does.
std::unique_ptr<AccountsSettingsPane::AccountSection> AccountsSettingsPane::makeAccountSection(
    MicrosoftAccount *account)
{
    auto section = std::make_unique<AccountSection>();
    // The handlers below capture this address. They look the account up through liveAccount when
    // they run, because it may have been removed since the section was filled.
    AccountSection *parts = section.get();
    parts->account = account;
    parts->section = new DSFormSection(QStringLiteral(" "), QString(), this);
    parts->section->setObjectName(QStringLiteral("account"));
    QWidget *box = parts->section->box();
    parts->identity = makeIdentityRow(QStringLiteral("person.crop.circle"), m_settings.accent().color(), parts->section);

    parts->progress = makeBusyIndicator(32, box);
    parts->status = new DSTextLabel(QString(), box->font(), DSColor::textSecondary(), box);
    parts->status->setObjectName(QStringLiteral("status"));
    parts->status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A failure can take a few sentences: they wrap within the column.
    parts->status->setWordWrap(true);
    parts->status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    parts->syncButton = new QPushButton(box);
    parts->syncButton->setObjectName(QStringLiteral("syncButton"));
    QHBoxLayout *syncGroup = makeGroup(6);
    syncGroup->addWidget(parts->progress, 0, Qt::AlignVCenter);
    syncGroup->addWidget(parts->status, 1, Qt::AlignVCenter);
    syncGroup->addWidget(parts->syncButton, 0, Qt::AlignVCenter);
    DSGroupedForm::addRow(parts->section, tr("Sync"), syncGroup);

    parts->defaultList = new QComboBox(box);
    parts->defaultList->setObjectName(QStringLiteral("defaultList"));
    parts->defaultList->setAccessibleName(tr("Default list for new tasks"));
    QHBoxLayout *listGroup = makeGroup(8);
    listGroup->addWidget(parts->defaultList);
    DSGroupedForm::addRow(parts->section, tr("Default list for new tasks"), listGroup);

    parts->showInUnifiedViews = new QCheckBox(box);
    parts->showInUnifiedViews->setObjectName(QStringLiteral("showInUnifiedViews"));
    parts->showInUnifiedViews->setAccessibleName(tr("Show tasks in unified views"));
    QHBoxLayout *toggleGroup = makeGroup(8);
    toggleGroup->addWidget(parts->showInUnifiedViews);
    DSGroupedForm::addRow(parts->section, tr("Show tasks in unified views"), toggleGroup);

    parts->signOut = new QPushButton(tr("Sign Out…"), box);
    parts->signOut->setObjectName(QStringLiteral("signOut"));
    paintDestructive(parts->signOut, palette());
    auto *signOutRow = new QWidget(box);
    auto *signOutLayout = new QHBoxLayout(signOutRow);
    signOutLayout->setContentsMargins(0, 2, 0, 2);
    signOutLayout->addWidget(parts->signOut);
    signOutLayout->addStretch(1);
    parts->section->addWidget(signOutRow);

    // The button has two meanings, and the status at the time of the click decides: a signed-out
    // account starts a sign-in, anything else a sync. The sync call names no account, so it is
    // also made when this one is no longer live.
    connect(parts->syncButton, &QPushButton::clicked, this, [this, parts] {
        const MicrosoftAccount *account = liveAccount(*parts);
        if (account
            && m_sync.status().statuses().value(account->accountID()).kind
                == MicrosoftSyncState::SyncStatus::Kind::needsSignIn)
            connectAccount();
        else
            m_sync.syncNow();
    });
    // activated comes from a choice by the user and not from setCurrentIndex, so filling the
    // picker does not store a default list.
    connect(parts->defaultList, &QComboBox::activated, this, [this, parts](int index) {
        if (MicrosoftAccount *account = liveAccount(*parts))
            m_sync.setDefaultList(*account, choiceValue(parts->defaultList, index));
    });
    // toggled also follows a setChecked from code, which is why refreshAccount blocks the box's
    // signals while it sets the state.
    connect(parts->showInUnifiedViews, &QCheckBox::toggled, this, [this, parts](bool shown) {
        if (MicrosoftAccount *account = liveAccount(*parts))
            m_sync.setShownInUnifiedViews(*account, shown);
    });
    connect(parts->signOut, &QPushButton::clicked, this, [this, parts] {
        if (const MicrosoftAccount *account = liveAccount(*parts))
            confirmSignOut(account->accountID(), account->displayName());
    });
    return section;
}

// The order of the two tests matters: the query's results are searched by address alone, and the
// account is dereferenced only when it was found there. Callers must expect null and then leave
// the account alone.
MicrosoftAccount *AccountsSettingsPane::liveAccount(const AccountSection &section) const
{
    if (!m_accounts->results().contains(section.account) || section.account->isDeleted())
        return nullptr;
    return section.account;
}

// Matches sections to accounts by address. With sections for A and B and query results B and C,
// B's section is moved over, C gets a new one, and A's stays behind in m_sections to be retired.
// Reusing a section keeps its widgets, so the focus and a control in use are not lost on each
// change.
void AccountsSettingsPane::refreshAccounts()
{
    const QList<MicrosoftAccount *> &accounts = m_accounts->results();
    std::vector<std::unique_ptr<AccountSection>> sections;
    for (MicrosoftAccount *account : accounts) {
        // Sections already moved over leave null pointers behind in m_sections, so the search has
        // to test for them.
        const auto found = std::find_if(m_sections.begin(), m_sections.end(),
            [account](const std::unique_ptr<AccountSection> &section) { return section && section->account == account; });
        if (found != m_sections.end())
            sections.push_back(std::move(*found));
        else
            sections.push_back(makeAccountSection(account));
    }
    // Sections of accounts that are gone go a turn later: one of their
    // controls may be the sender of what removed the account.
    for (std::unique_ptr<AccountSection> &section : m_sections) {
        if (section) {
            m_form->removeWidget(section->section);
            section->section->hide();
            section->section->deleteLater();
        }
    }
    m_sections = std::move(sections);
    // The account sections stand between the iCloud section and the
    // Microsoft To Do one, in the order of the query.
    for (size_t i = 0; i < m_sections.size(); ++i) {
        // Taking the section out first makes the insert index hold for reused and new sections
        // alike. Two accounts end up at 1 and 2, with the Microsoft To Do section after them at 3.
        m_form->removeWidget(m_sections[i]->section);
        m_form->insertWidget(int(i) + 1, m_sections[i]->section);
        m_sections[i]->section->show();
        refreshAccount(*m_sections[i]);
    }
    refreshConnectSection();
}

// Fills the section from the account, the sync status and the lists. It leaves the section as it
// is when the account is no longer live, which can happen when a status change arrives before the
// account query has caught up.
void AccountsSettingsPane::refreshAccount(AccountSection &section)
{
    const MicrosoftAccount *account = liveAccount(section);
    if (!account)
        return;
    const QString accountID = account->accountID();
    section.section->header()->setText(
        tr("Microsoft To Do — %1").arg(account->username().isEmpty() ? account->displayName() : account->username()));
    section.identity.title->setText(account->displayName());
    section.identity.subtitle->setText(account->username());
    section.identity.badge->setText(account->isPersonal() ? tr("Personal") : tr("Work or School"));

    const MicrosoftSyncState::SyncStatus status = m_sync.status().statuses().value(accountID);
    section.progress->setVisible(status.kind == MicrosoftSyncState::SyncStatus::Kind::syncing);
    section.status->setText(statusText(status, locale()));
    section.syncButton->setText(
        status.kind == MicrosoftSyncState::SyncStatus::Kind::needsSignIn ? tr("Sign In…") : tr("Sync Now"));

    // The first entry has no Graph ID. A list that has not reached Graph has none either, so an
    // account without a default list matches the first entry, at index 0, and not such a list.
    QList<ListChoice> choices { { tr("Tasks (default)"), std::nullopt } };
    for (const TaskList *list : m_lists->results()) {
        if (list->graphAccountID() == accountID)
            choices.append({ list->name(), list->graphID() });
    }
    // The picker is rebuilt and set from code here, and none of that may be reported as a change
    // by the user.
    const QSignalBlocker blockPicker(section.defaultList);
    // Refilling drops the items and the selection, so it is skipped when names, IDs and order are
    // unchanged, as with most status updates.
    if (choices != section.choices) {
        section.choices = choices;
        section.defaultList->clear();
        for (const ListChoice &choice : std::as_const(choices))
            section.defaultList->addItem(choice.first, choice.second ? QVariant(*choice.second) : QVariant());
    }
    // The first choice with the account's value; none when no list has it.
    int selected = -1;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        if (choices[i].second == account->defaultListGraphID()) {
            selected = int(i);
            break;
        }
    }
    // An index of -1 leaves the picker without a selection, so a stored default that matches none
    // of the lists is not shown as another one.
    section.defaultList->setCurrentIndex(selected);

    // Without this, setting the box would send toggled and write the value just read back to the
    // account.
    const QSignalBlocker blockToggle(section.showInUnifiedViews);
    // The account stores whether it is hidden while the box says whether it is shown, hence the
    // negation.
    section.showInUnifiedViews->setChecked(!account->isHidden());
}

// Three outcomes: blank text clears the stored ID, a malformed one is kept in the field with an
// error while the stored ID stays as it was, and a well-formed one is stored without the blanks
// around it.
void AccountsSettingsPane::commitClientID()
{
    const QString text = m_clientIDField->text();
    const bool blank = text.trimmed().isEmpty();
    if (!blank && !AppSettings::isWellFormedMicrosoftClientID(text)) {
        showClientIDError(malformedClientIDNote());
        return;
    }
    showClientIDError(QString());
    // Taken: the field shows the ID as stored, without blanks around it.
    m_clientIDField->setModified(false);
    // The field must count as unmodified by now: the settings' change signal runs its handler
    // during this call, and that handler leaves a focused, modified field alone.
    m_settings.setMicrosoftClientID(blank ? QString() : text.trimmed());
    // Covers the case where storing the ID did not bring the field up to date, such as the stored
    // ID typed again with a blank after it.
    if (m_clientIDField->text() != m_settings.microsoftClientID())
        m_clientIDField->setText(m_settings.microsoftClientID());
}

// An empty message hides the label, so it takes no room in the section while there is nothing to
// report.
void AccountsSettingsPane::showClientIDError(const QString &message)
{
    m_clientIDError->setText(message);
    m_clientIDError->setVisible(!message.isEmpty());
}

// Derives the whole section from the accounts, the stored ID, the text in the field and the
// sign-in state, so it can follow a change in whichever of them.
void AccountsSettingsPane::refreshConnectSection()
{
    const bool hasAccounts = !m_accounts->results().isEmpty();
    // This is about the stored ID and not the text in the field: the Clear ID button and the help
    // stay as they are while a new ID is being typed.
    const bool blank = m_settings.isMicrosoftClientIDBlank();
    m_intro->setVisible(!hasAccounts);
    // Cleared by key: the keyboard goes to the emptied field, where the next
    // ID is typed.
    setVisibleHandingOverFocus(m_clearClientID, !blank, m_clientIDField);
    m_addButton->setText(hasAccounts ? tr("Add Another Account…") : tr("Add Microsoft Account…"));
    // The ID that "Add" signs in with: a well-formed one in the field, stored
    // when the button is pressed, or the stored one the field shows.
    const QString typed = m_clientIDField->text();
    // A half-typed ID is neither well formed nor equal to the stored one, so the button is
    // disabled even though a usable ID is stored; otherwise the sign-in would use an ID other than
    // the one on screen. When the field matches the stored text, the resolved ID decides.
    const bool hasID = AppSettings::isWellFormedMicrosoftClientID(typed)
        || (typed.trimmed() == m_settings.microsoftClientID().trimmed()
            && !m_settings.resolvedMicrosoftClientID().isEmpty());
    const bool canAdd = !m_sync.status().isConnecting() && hasID;
    // A disabled button hands the keyboard focus on to the next one, which
    // would be Clear ID while the sign-in runs: it waits on the button.
    dsSetEnabledKeepingFocus(m_addButton, canAdd);
    m_connecting->setVisible(m_sync.status().isConnecting());
    // The help is already HTML, while the note is plain text and has to be escaped for the
    // rich-text footer.
    m_connectSection->footer()->setText(blank ? registrationHelp() : disconnectNote().toHtmlEscaped());
}

} // namespace kelvo
