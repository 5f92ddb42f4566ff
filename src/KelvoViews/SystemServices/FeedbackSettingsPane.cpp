/*
 * Lays out the feedback form and keeps its widgets in step with a FeedbackForm, which holds the
 * message, the address and the state of the send. Edits go from the fields into the form, and a
 * click on the button calls its send. The form's signals come back to showMessage and showState,
 * which read everything afresh from the form, so no copy of the send state is kept here. The
 * height of the message field is worked out separately, after each text change.
 */
#include "KelvoViews/SystemServices/FeedbackSettingsPane.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFocusHold.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSGroupedForm.h"
#include "DesignSystem/DSSymbolView.h"
#include "KelvoState/SystemServices/FeedbackForm.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {

namespace {

constexpr int minimumMessageLines = 5;
constexpr int maximumMessageLines = 12;

// The status texts: green and orange dark enough to read on the light form,
// light enough on the dark one.
const DSDynamicColor &sentColor()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The light value comes first, the dark one second.
    static const DSDynamicColor color(dsHex(0x248A3D), dsHex(0x32D74B));
    return color;
}

const DSDynamicColor &failedColor()
{
    static const DSDynamicColor color(dsHex(0xB85400), dsHex(0xFF9F0A));
    return color;
}

} // namespace

FeedbackSettingsPane::FeedbackSettingsPane(FeedbackClient &client, QWidget *parent)
    : QWidget(parent)
    , m_form(new FeedbackForm(client, this))
{
    QVBoxLayout *form = DSGroupedForm::makeLayout(this);

    DSFormSection *messageBox = DSGroupedForm::addSection(form, tr("Your feedback"),
        tr("Sent with the app version and system version so the problem is reproducible. "
           "Nothing else — no account data, no content."), this);
    m_messageEdit = new QPlainTextEdit(messageBox);
    m_messageEdit->setPlaceholderText(tr("What works, what doesn't, what's missing…"));
    m_messageEdit->setAccessibleName(tr("Feedback"));
    m_messageEdit->setFrameShape(QFrame::NoFrame);
    DSGroupedForm::clearBase(m_messageEdit);
    // Without this, Tab would type a tab character and keyboard users could not move on to the
    // email field.
    m_messageEdit->setTabChangesFocus(true);
    messageBox->addWidget(m_messageEdit);

    DSFormSection *emailBox
        = DSGroupedForm::addSection(form, QString(), tr("Only if you'd like an answer."), this);
    auto *emailRow = new QWidget(emailBox);
    auto *emailLayout = new QHBoxLayout(emailRow);
    emailLayout->setContentsMargins(0, 0, 0, 0);
    auto *emailLabel = new QLabel(tr("Email (optional)"), emailRow);
    m_emailEdit = new QLineEdit(emailRow);
    m_emailEdit->setPlaceholderText(QStringLiteral("name@example.com"));
    m_emailEdit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_emailEdit->setFrame(false);
    DSGroupedForm::clearBase(m_emailEdit);
    m_emailEdit->setAlignment(Qt::AlignRight);
    // The buddy ties the label to the field for assistive technologies, so the field needs no
    // accessible name of its own.
    emailLabel->setBuddy(m_emailEdit);
    emailLayout->addWidget(emailLabel);
    emailLayout->addWidget(m_emailEdit, 1);
    emailBox->addWidget(emailRow);

    DSFormSection *sendBox = DSGroupedForm::addSection(form, QString(), QString(), this);
    auto *sendRowWidget = new QWidget(sendBox);
    auto *sendRow = new QHBoxLayout(sendRowWidget);
    sendRow->setContentsMargins(0, 4, 0, 4);
    sendRow->setSpacing(10);
    m_sendButton = new QPushButton(sendRowWidget);
    m_progress = new QProgressBar(sendRowWidget);
    // An empty range makes the bar a busy indicator, as no share of the send is known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(64, 8);
    m_progress->setAccessibleName(tr("Sending…"));
    m_sentSymbol = new DSSymbolView(
        QStringLiteral("checkmark.circle.fill"), 12, DSDynamicColor(DSPalette::green()), sendRowWidget);
    m_failedSymbol = new DSSymbolView(
        QStringLiteral("exclamationmark.triangle.fill"), 12, DSDynamicColor(DSPalette::orange()), sendRowWidget);
    m_statusLabel = new QLabel(sendRowWidget);
    m_statusLabel->setFont(DSFont::system(12));
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_sendButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    sendRow->addWidget(m_sendButton, 0, Qt::AlignVCenter);
    sendRow->addWidget(m_progress, 0, Qt::AlignVCenter);
    sendRow->addWidget(m_sentSymbol, 0, Qt::AlignVCenter);
    sendRow->addWidget(m_failedSymbol, 0, Qt::AlignVCenter);
    sendRow->addWidget(m_statusLabel, 1, Qt::AlignVCenter);
    // Hidden widgets take no room in a layout. While the status label is hidden this spacer takes
    // up the spare width and keeps the button on the left; once the label shows, its stretch of 1
    // wins over the 0 here.
    sendRow->addStretch(0);
    sendBox->addWidget(sendRowWidget);
    form->addStretch(1);

    // The text is stored before the height is fitted. If the form answers with messageChanged,
    // showMessage finds both texts equal and leaves the editor alone, which ends the round trip.
    connect(m_messageEdit, &QPlainTextEdit::textChanged, this, [this] {
        m_form->setMessage(m_messageEdit->toPlainText());
        fitMessageHeight();
    });
    // The address travels one way: nothing here writes it back to the field, so it stays there
    // after a send.
    connect(m_emailEdit, &QLineEdit::textChanged, m_form, &FeedbackForm::setEmail);
    connect(m_sendButton, &QPushButton::clicked, m_form, &FeedbackForm::send);
    // Slots run in the order they are connected: the editor takes the new message first, then the
    // button's title and enabled state are read again.
    connect(m_form, &FeedbackForm::messageChanged, this, &FeedbackSettingsPane::showMessage);
    connect(m_form, &FeedbackForm::messageChanged, this, &FeedbackSettingsPane::showState);
    connect(m_form, &FeedbackForm::stateChanged, this, &FeedbackSettingsPane::showState);
    // No signal has arrived yet, so the first height and state are set by hand.
    fitMessageHeight();
    showState();
}

FeedbackSettingsPane::~FeedbackSettingsPane() = default;

// showState sets the palette of the status label, not of the pane, so the handler does not set
// itself off again.
void FeedbackSettingsPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The status colour follows a change between light and dark.
    if (event->type() == QEvent::PaletteChange)
        showState();
}

// setPlainText resets the cursor and the undo history, so it must not run for text the user has
// just typed. When it does run, textChanged fires and the field's height is fitted to the new
// text.
void FeedbackSettingsPane::showMessage()
{
    // The form empties the message after a successful send.
    if (m_messageEdit->toPlainText() != m_form->message())
        m_messageEdit->setPlainText(m_form->message());
}

// Can be called at any time and repeatedly, since each call derives all the widgets from the
// form's current state.
void FeedbackSettingsPane::showState()
{
    const FeedbackForm::SendState state = m_form->state();
    const bool sending = state == FeedbackForm::SendState::sending;
    // Both fields are locked during a send, so the user cannot edit what is on its way.
    m_messageEdit->setEnabled(!sending);
    m_emailEdit->setEnabled(!sending);
    m_sendButton->setText(m_form->sendButtonTitle());
    // Off while the feedback goes; the keyboard waits on it for the outcome.
    dsSetEnabledKeepingFocus(m_sendButton, m_form->canSend());
    m_progress->setVisible(sending);

    const bool sent = state == FeedbackForm::SendState::sent;
    const bool failed = state == FeedbackForm::SendState::failed;
    m_sentSymbol->setVisible(sent);
    m_failedSymbol->setVisible(failed);
    m_statusLabel->setVisible(sent || failed);
    // With no outcome to show, the label is hidden and may keep its old text and colour; both are
    // set again before it next appears.
    if (!sent && !failed)
        return;
    // palette() is the pane's own function here. The local variable declared next hides that name,
    // so the colour has to be resolved first.
    const QColor color = (sent ? sentColor() : failedColor()).resolve(DSAppearance::fromPalette(palette()));
    QPalette palette = m_statusLabel->palette();
    palette.setColor(QPalette::WindowText, color);
    m_statusLabel->setPalette(palette);
    m_statusLabel->setText(sent ? tr("Thank you — feedback sent.") : m_form->failureText());
}

void FeedbackSettingsPane::fitMessageHeight()
{
    // Grows with the text from five lines to twelve, then scrolls.
    const int lineHeight = m_messageEdit->fontMetrics().lineSpacing();
    // The layout of a plain text edit gives its document height in lines, not pixels, with wrapped
    // lines counted. So 3 lines give 5, 8 stay 8 and 20 give 12.
    const int lines = std::clamp(int(m_messageEdit->document()->documentLayout()->documentSize().height()),
        minimumMessageLines, maximumMessageLines);
    const QMargins margins = m_messageEdit->contentsMargins();
    // The document margin counts twice, above and below the text. With a line spacing of 16, a
    // margin of 4 and no contents margins, 5 lines make 5 * 16 + 2 * 4 = 88.
    m_messageEdit->setFixedHeight(lines * lineHeight + 2 * int(m_messageEdit->document()->documentMargin())
        + margins.top() + margins.bottom());
}

} // namespace kelvo
