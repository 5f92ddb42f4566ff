/*
 * Shows one row on a task's panel that asks the AI for tags and lets the user take them one chip
 * at a time. What is visible follows from state(), which combines the controller's running
 * operation with the stored reply and the id of the task it was asked for. A click starts the
 * request, the reply is filtered and stored, and refresh() then rebuilds the chips and switches
 * the page. Whatever changes the reply, its id or the task must be followed by refresh(), since
 * nothing else updates the row.
 */
#include "KelvoViews/AI/AITaskTagSuggestions.h"

#include "AIKit/AIService.h"
#include "DesignSystem/DSActivityIndicator.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFocusHold.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbolView.h"
#include "DesignSystem/DSTextLabel.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoState/Common/Tags.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/AI/AITagChip.h"
#include "KelvoViews/AI/FlowLayout.h"
#include "KelvoViews/ViewKit/DetailLabelButton.h"
#include "KelvoViews/ViewKit/FocusHandOver.h"
#include "PersistenceKit/TodoTask.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>

namespace kelvo {

AITaskTagSuggestions::AITaskTagSuggestions(
    TodoTask &task, WorkspaceState &workspace, AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_task(&task)
    , m_workspace(workspace)
    , m_settings(settings)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 9, 0, 9);
    row->setSpacing(9);
    auto *icon = new DSSymbolView(QStringLiteral("sparkles"), 13, DSColor::textMuted(), this);
    icon->setFixedWidth(16);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto *state = new QWidget(this);
    m_stack = new QStackedLayout(state);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_suggest = new DetailLabelButton(tr("Suggest tags"), state);
    m_suggest->setTitleColor(DSColor::textSecondary());
    m_stack->addWidget(m_suggest);
    auto *busy = new QWidget(state);
    auto *busyLayout = new QHBoxLayout(busy);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new DSActivityIndicator(14, busy);
    busyLayout->addWidget(m_spinner);
    busyLayout->addStretch(1);
    // This page must stay second in the stack: no member keeps it, and refresh() finds it as
    // widget(1).
    m_stack->addWidget(busy);
    // The chips wrap when the panel is too narrow for them.
    m_chipsBox = new QWidget(state);
    m_chips = new FlowLayout(4, m_chipsBox);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_chipsBox);
    m_none = new DSTextLabel(tr("No fitting tags"), DSFont::body(), DSColor::textMuted(), state);
    m_stack->addWidget(m_none);
    row->addWidget(state, 1, Qt::AlignVCenter);

    connect(m_suggest, &QAbstractButton::clicked, this, &AITaskTagSuggestions::askForSuggestions);
    connect(m_workspace.ai(), &AIController::inFlightChanged, this, &AITaskTagSuggestions::refresh);
    // A request may already be running when the row is made, so the first page is worked out from
    // state() too.
    refresh();
}

AITaskTagSuggestions::~AITaskTagSuggestions() = default;

// Suggestions survive when the new object has the same id, and are dropped when the id differs.
// The row keeps only the address of the task, so the task has to outlive its use here.
void AITaskTagSuggestions::setTask(TodoTask &task)
{
    if (task.id() != m_task->id()) {
        m_suggestions.reset();
        m_suggestionsTaskID.reset();
    }
    m_task = &task;
    refresh();
}

// Sends the title, plus the note on a new line if there is one, with the workspace's known tags as
// preferences. Tags the title already carries are left out of those: with "work" carried, known
// tags "Work" and "Home" leave only "Home". Does nothing without a service.
void AITaskTagSuggestions::askForSuggestions()
{
    const std::shared_ptr<const AIService> service = m_settings.aiService();
    if (!service)
        return;
    const QUuid taskID = m_task->id();
    const QString title = m_task->title();
    QString text = title;
    if (!m_task->noteText().isEmpty())
        text += u'\n' + m_task->noteText();
    const QStringList carried = extractTags(title);
    QStringList prefer;
    for (const QString &tag : m_workspace.ai()->workspaceBridge().knownTags()) {
        if (!carried.contains(tag.toLower()))
            prefer.append(tag);
    }
    // The reply may come after the row is gone, hence the guarded pointer. The request itself
    // captures no part of the row, only the shared service, copied texts and the workspace.
    const QPointer<AITaskTagSuggestions> self(this);
    WorkspaceState *workspace = &m_workspace;
    m_workspace.ai()->runTaskTagSuggestions(
        AIController::Operation::taskTagSuggestions,
        [service, text, prefer, workspace](AICancellation cancel) {
            return service->suggestTags(text, prefer, std::move(cancel), workspace->now());
        },
        [self, taskID, carried](QStringList reply) {
            if (!self)
                return;
            // The preferences don't bind the reply, so carried tags are filtered out again. If
            // nothing is left, the stored list is empty but set, which state() reports as none.
            QStringList kept;
            for (const QString &tag : reply) {
                if (!carried.contains(tag.toLower()))
                    kept.append(tag);
            }
            self->m_suggestions = kept;
            // The id is the one asked for, not the current one, so a late reply is not shown under
            // another task.
            self->m_suggestionsTaskID = taskID;
            self->refresh();
        });
}

// Ignores the click unless the suggestions belong to the current task, so a tag can't land on the
// wrong one.
void AITaskTagSuggestions::addSuggestedTag(const QString &tag)
{
    if (m_suggestionsTaskID != m_task->id())
        return;
    m_workspace.taskCommands().addTag(tag, *m_task);
    if (m_suggestions) {
        m_suggestions->removeAll(tag);
        // Every suggestion taken: the row starts afresh rather than saying
        // that nothing fits.
        if (m_suggestions->isEmpty()) {
            m_suggestions.reset();
            m_suggestionsTaskID.reset();
        }
    }
    refresh();
}

// Loading wins over a stored reply. An unset list means idle, an empty one means none.
AITaskTagSuggestions::State AITaskTagSuggestions::state() const
{
    if (m_workspace.ai()->inFlight() == AIController::Operation::taskTagSuggestions)
        return State::loading;
    if (m_suggestions && m_suggestionsTaskID == m_task->id())
        return m_suggestions->isEmpty() ? State::none : State::suggestions;
    return State::idle;
}

QStringList AITaskTagSuggestions::shownSuggestions() const
{
    return state() == State::suggestions ? *m_suggestions : QStringList();
}

// In layout order, which refresh() relies on when it turns the focused chip into a position.
QList<QAbstractButton *> AITaskTagSuggestions::chips() const
{
    QList<QAbstractButton *> chips;
    for (int i = 0; i < m_chips->count(); ++i) {
        if (auto *chip = qobject_cast<QAbstractButton *>(m_chips->itemAt(i)->widget()))
            chips.append(chip);
    }
    return chips;
}

void AITaskTagSuggestions::refresh()
{
    const State current = state();
    // The keyboard stays in the row (Space takes one tag after another):
    // on the chip that takes the place of the one it was on, on "Suggest
    // tags" when none is left. Handed over before what had it goes; Qt would
    // pass it on down the window's Tab order, out of the panel.
    const bool hadKeyboard = holdsWindowFocus(this);
    const QList<QAbstractButton *> before = chips();
    qsizetype chipAt = -1;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (holdsWindowFocus(before[i]))
            chipAt = i;
    }
    // "Suggest tags" is off while the request runs; the keyboard waits where
    // it stood while the spinner takes its place.
    dsSetEnabledKeepingFocus(m_suggest, current != State::loading);

    // The old chips leave the layout now, so the new ones start at position 0, but they live on
    // until the keyboard has moved.
    for (QAbstractButton *chip : before)
        m_chips->removeWidget(chip);
    QList<QAbstractButton *> made;
    if (current == State::suggestions) {
        QStringList shown;
        for (const QString &tag : std::as_const(*m_suggestions)) {
            // The reply may repeat a tag; one chip is enough, as addSuggestedTag() removes every
            // equal entry.
            if (shown.contains(tag))
                continue;
            shown.append(tag);
            auto *chip = new AITagChip(tag, false, m_chipsBox);
            connect(chip, &QAbstractButton::clicked, this, [this, tag] { addSuggestedTag(tag); });
            m_chips->addWidget(chip);
            // Shown now (a layout would show it a turn later), so that it
            // can take the keyboard below.
            chip->show();
            made.append(chip);
        }
    }
    QWidget *page = m_stack->widget(1);
    switch (current) {
    case State::idle:
        page = m_suggest;
        break;
    case State::loading:
        break;
    case State::suggestions:
        page = m_chipsBox;
        break;
    case State::none:
        page = m_none;
        break;
    }
    // Parked on the row while the page that has it goes.
    if (QWidget *shown = m_stack->currentWidget(); shown != page && holdsWindowFocus(shown))
        setFocus(Qt::OtherFocusReason);
    m_stack->setCurrentWidget(page);
    if (hadKeyboard || holdsWindowFocus(this)) {
        QWidget *taker = nullptr;
        // With three chips and the keyboard on the last (2), taking it leaves two, and the clamp
        // gives 1, the new last. From the middle one (1), it stays at 1, the chip that moved up.
        // If no chip had it (-1), the first gets it.
        if (!made.isEmpty())
            taker = made[std::clamp<qsizetype>(chipAt, 0, made.size() - 1)];
        else if (current == State::idle)
            taker = m_suggest;
        if (taker)
            taker->setFocus(Qt::OtherFocusReason);
    }
    for (QAbstractButton *chip : before) {
        // A chip may be the sender of the click that got here.
        chip->hide();
        // Until the event loop deletes it, the chip is still a child of the chips' box, so it has
        // to be hidden as well.
        chip->deleteLater();
    }
}

} // namespace kelvo
