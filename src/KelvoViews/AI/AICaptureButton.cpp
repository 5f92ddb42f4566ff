/*
 * Turns the text of the new-task bar into a reviewed task. startCapture() sends the text through
 * the AI controller and remembers it in m_sent; the reply lands in m_parsed, and showCard() makes
 * a draft from it and opens the card in a popover. Confirming hands the edited draft and m_sent to
 * the workspace bridge, and closing the popover clears m_parsed, which is what allows the next
 * capture. While a card stands that did not take the keyboard, an application-wide event filter
 * waits for F6.
 */
#include "KelvoViews/AI/AICaptureButton.h"

#include "AIKit/AIService.h"
#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFocusHold.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Workspace/TaskCaptureDraft.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/AI/AIBusyStack.h"
#include "KelvoViews/AI/AITaskCaptureCard.h"
#include "KelvoViews/ViewKit/DetailSymbolButton.h"
#include "KelvoViews/ViewKit/GrowingTextEdit.h"
#include "KelvoViews/ViewKit/PopoverFrame.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TaskList.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

namespace kelvo {

namespace {

constexpr int side = 20;

} // namespace

AICaptureButton::AICaptureButton(WorkspaceState &workspace, AppSettings &settings, ListsSource lists, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_settings(settings)
    , m_lists(std::move(lists))
{
    setFixedSize(side, side);
    m_button = new DetailSymbolButton(
        QStringLiteral("sparkles"), 13, DSColor::textMuted(), tr("Create task with AI"), this);
    // Return in the field does what the button does; the help says how to
    // add a task without the AI.
    m_button->setToolTip(tr("Create with AI (Return) — parses dates, list and tags from the text. "
                            "Ctrl+Return adds the task as typed."));
    m_button->setFixedSize(side, side);
    m_stack = new AIBusyStack(m_button, this);
    m_stack->busyPage()->setAccessibleName(tr("Create task with AI"));

    // With a card open, the button turns the user to it.
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (m_parsed)
            turnToCard();
        else
            startCapture();
    });
    // Each of the three things updateState() reads has its signal here; the direct call below
    // gives the first state.
    connect(m_workspace.ai(), &AIController::inFlightChanged, this, &AICaptureButton::updateState);
    connect(&m_workspace, &WorkspaceState::newTaskTitleChanged, this, &AICaptureButton::updateState);
    connect(&m_settings, &AppSettings::aiServiceInputsChanged, this, &AICaptureButton::updateState);
    updateState();
}

AICaptureButton::~AICaptureButton() = default;

AITaskCaptureCard *AICaptureButton::card() const
{
    return m_card;
}

bool AICaptureButton::isShowingSpinner() const
{
    return m_stack->isBusy();
}

void AICaptureButton::updateState()
{
    const std::optional<AIController::Operation> &inFlight = m_workspace.ai()->inFlight();
    const bool blank = chars::trimmedBlanksAndTabs(m_workspace.newTaskTitle()).isEmpty();
    // Disabled before the spinner takes its place: the keyboard waits there.
    dsSetEnabledKeepingFocus(m_button, !blank && !inFlight);
    // True only for the capture request: while another operation runs the optional compares
    // unequal, and the button stays in view, disabled.
    m_stack->setBusy(inFlight == AIController::Operation::parseTask);
    // The colour follows the text alone, so a running request leaves it accented.
    m_button->setColor(blank ? DSColor::textMuted() : dsAccent(this).textAccent());
    setVisible(m_settings.aiService() != nullptr);
}

void AICaptureButton::startCapture()
{
    const std::shared_ptr<const AIService> service = m_settings.aiService();
    if (!service)
        return;
    const QString text = m_workspace.newTaskTitle();
    if (chars::trimmedBlanksAndTabs(text).isEmpty())
        return;
    AIController *ai = m_workspace.ai();
    // A second start would overwrite m_sent, which must stay the text that the pending or open
    // reply was made from.
    if (ai->inFlight() || m_parsed)
        return;
    QStringList listNames;
    for (const TaskList *list : m_lists())
        listNames.append(list->name());
    // The reply may come after the button is gone, so its handler checks this pointer before
    // touching any member.
    const QPointer<AICaptureButton> self(this);
    WorkspaceState *workspace = &m_workspace;
    m_sent = text;
    // The job captures the service by shared pointer, so the service exists when the job runs even
    // if the settings have since changed theirs.
    ai->runParseTask(
        AIController::Operation::parseTask,
        [service, text, listNames, workspace](AICancellation cancel) {
            return service->parseTask(text, listNames, workspace->now(), std::move(cancel));
        },
        [self](ParsedTask parsed) {
            if (!self)
                return;
            // Stored first, since showCard() does nothing without it.
            self->m_parsed = std::move(parsed);
            self->showCard();
        });
}

void AICaptureButton::showCard()
{
    if (!m_parsed)
        return;
    // Stays empty when the bridge finds no list for the reply, and the draft is then made without
    // a list name.
    std::optional<QString> listName;
    if (const TaskList *list = m_workspace.ai()->workspaceBridge().captureTargetList(m_parsed->list))
        listName = list->name();
    const QSet<QString> existingTags(m_workspace.tagIndex().cbegin(), m_workspace.tagIndex().cend());
    QStringList offered;
    for (const TaskList *list : m_lists()) {
        // The flagged-e-mail list is among the names sent with the request but is not offered as a
        // choice on the card.
        if (!list->isFlaggedEmails())
            offered.append(list->name());
    }
    const Calendar calendar = Calendar::current();
    const TaskCaptureDraft draft = TaskCaptureDraft::make(*m_parsed, listName, existingTags, calendar);
    WorkspaceState *workspace = &m_workspace;
    auto *card = new AITaskCaptureCard(existingTags, offered, draft, draft.reminderDate, this,
        [workspace] { return workspace->now(); }, calendar);
    m_card = card;
    connect(card, &AITaskCaptureCard::confirmed, this, [this](const TaskCaptureDraft &edited) {
        // Takes m_sent and not the bar's present text, which may hold more by now.
        m_workspace.ai()->workspaceBridge().createCapturedTask(edited, m_sent);
        closeCard();
    });
    connect(card, &AITaskCaptureCard::cancelled, this, &AICaptureButton::closeCard);
    m_popover = new PopoverFrame(card, this, PopoverFrame::Dismissal::persistent);
    connect(m_popover, &PopoverFrame::closed, this, [this] {
        // However the popover went (its window closed by the desktop), the
        // review ends with it.
        qApp->removeEventFilter(this);
        m_parsed.reset();
    });
    // Typed on since Return: the keys go on into the bar, and F6 (or the
    // button) turns the user to the card.
    const bool typedOn = m_workspace.newTaskTitle() != m_sent;
    m_popover->popup(typedOn ? PopoverFrame::Keyboard::leave : PopoverFrame::Keyboard::take);
    card->titleField()->setFocus(Qt::PopupFocusReason);
    // Installed on the application, because F6 goes to whichever widget of the window has the
    // focus, not to this button.
    if (typedOn)
        qApp->installEventFilter(this);
}

void AICaptureButton::turnToCard()
{
    if (!m_popover || !m_card)
        return;
    // F6 has done its work once the card is turned to. Removing a filter that is not installed
    // does nothing, so a click may come here in either case.
    qApp->removeEventFilter(this);
    m_popover->turnTo();
    m_card->titleField()->setFocus(Qt::ShortcutFocusReason);
}

// Sees events for objects throughout the application, so it tests for a widget before the cast and
// then for this button's own window.
bool AICaptureButton::eventFilter(QObject *watched, QEvent *event)
{
    // F6 typed in the window, as for an alert that came by itself.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == window()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is ignored, but any other modifier lets the key through, so Ctrl+F6
        // still reaches its widget.
        if (key->key() == Qt::Key_F6 && !(key->modifiers() & ~Qt::KeypadModifier) && m_popover
            && m_popover->leftTheKeyboard()) {
            turnToCard();
            // Swallowed, so the focused widget does not handle the same F6 too.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Clears the reply itself, so the review ends even when the popover is already gone; the closed
// handler may clear it again without harm.
void AICaptureButton::closeCard()
{
    m_parsed.reset();
    if (m_popover)
        m_popover->close();
}

} // namespace kelvo
