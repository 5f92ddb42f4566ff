#include "KelvoViews/AI/AICaptureButton.h"

#include "AIKit/AIService.h"
#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFocusHold.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoState/Workspace/TaskCaptureDraft.h"
#include "KelvoViews/AI/AIBusyStack.h"
#include "KelvoViews/AI/AITaskCaptureCard.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/ViewKit/PopoverFrame.h"
#include "KelvoViews/ViewKit/DetailSymbolButton.h"
#include "KelvoViews/ViewKit/GrowingTextEdit.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TaskList.h"

#include <QEvent>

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
    m_button->setToolTip(tr("Create with AI — parses dates, list and tags from the text"));
    m_button->setFixedSize(side, side);
    m_stack = new AIBusyStack(m_button, this);
    m_stack->busyPage()->setAccessibleName(tr("Create task with AI"));

    connect(m_button, &QAbstractButton::clicked, this, &AICaptureButton::startCapture);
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
    m_stack->setBusy(inFlight == AIController::Operation::parseTask);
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
    if (ai->inFlight() || m_parsed)
        return;
    QStringList listNames;
    for (const TaskList *list : m_lists())
        listNames.append(list->name());
    const QPointer<AICaptureButton> self(this);
    WorkspaceState *workspace = &m_workspace;
    ai->runParseTask(
        AIController::Operation::parseTask,
        [service, text, listNames, workspace](AICancellation cancel) {
            return service->parseTask(text, listNames, workspace->now(), std::move(cancel));
        },
        [self](ParsedTask parsed) {
            if (!self)
                return;
            self->m_parsed = std::move(parsed);
            self->showCard();
        });
}

void AICaptureButton::showCard()
{
    if (!m_parsed)
        return;
    std::optional<QString> listName;
    if (const TaskList *list = m_workspace.ai()->workspaceBridge().captureTargetList(m_parsed->list))
        listName = list->name();
    const QSet<QString> existingTags(m_workspace.tagIndex().cbegin(), m_workspace.tagIndex().cend());
    QStringList offered;
    for (const TaskList *list : m_lists()) {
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
        m_workspace.ai()->workspaceBridge().createCapturedTask(edited);
        closeCard();
    });
    connect(card, &AITaskCaptureCard::cancelled, this, &AICaptureButton::closeCard);
    m_popover = new PopoverFrame(card, this, PopoverFrame::Dismissal::persistent);
    connect(m_popover, &PopoverFrame::closed, this, [this] {
        // However the popover went (its window closed by the desktop), the
        // review ends with it.
        m_parsed.reset();
    });
    m_popover->popup();
    card->titleField()->setFocus(Qt::PopupFocusReason);
}

void AICaptureButton::closeCard()
{
    m_parsed.reset();
    if (m_popover)
        m_popover->close();
}

} // namespace kelvo
