/*
 * Runs the assistant conversation as a view of the workspace's AIController, which holds the
 * transcript, the proposal, the running operation and any prefilled question. Text goes from the
 * field through submit and send to the controller, and its signals make the sheet rebuild the
 * matching part from the controller's current state. A proposal becomes rows to tick;
 * applySelected hands the ticked ones to the workspace bridge, records a receipt and clears the
 * proposal. The sheet itself keeps the ticked ids, the receipts and the id of the last proposal
 * seen, which have to survive those rebuilds.
 */
#include "KelvoViews/AI/AIAssistantSheet.h"

#include "DesignSystem/DSActivityIndicator.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFocusHold.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSTextLabel.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/AI/AIAccentSymbol.h"
#include "KelvoViews/AI/AIAssistantBubble.h"
#include "KelvoViews/AI/AICapsuleButton.h"
#include "KelvoViews/AI/AIComposerFrame.h"
#include "KelvoViews/AI/AIProposalCard.h"
#include "KelvoViews/AI/AIReceiptCard.h"
#include "KelvoViews/AI/AISendButton.h"
#include "KelvoViews/AI/AIToggleList.h"
#include "KelvoViews/AI/FlowingChips.h"
#include "KelvoViews/ViewKit/GrowingTextEdit.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/LocaleDateFormat.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvo {

namespace {

// The side margins leave 520 - 36 = 484 for content.
constexpr int sheetWidth = 520;
constexpr int sideMargin = 18;
constexpr int transcriptHeight = 340;

// Only spaces and tabs count as blank here; a line break is text.
QString trimmedOfSpacesAndTabs(const QString &text)
{
    // Used to decide whether there is anything to send. "  a b\t" gives begin 2 and end 5, so "a
    // b"; in a wholly blank text begin reaches end, the second loop does not run and the result is
    // empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString dayText(const QDateTime &instant, const Calendar &calendar)
{
    // The calendar supplies both the local date and the locale, so the day shown and the way it is
    // written come from the same settings.
    return LocaleDateFormat::formatDate(calendar.localDate(instant), u"yMMMd", calendar.locale());
}

QString dayAndTimeText(const QDateTime &instant, const Calendar &calendar) 
{
    return dayText(instant, calendar) + u", "
        + LocaleDateFormat::formatTime(calendar.toLocal(instant).time(), calendar.locale());
}

} // namespace

// Keeps references to the workspace and the settings, so both must outlive the sheet. All widgets
// are built before the controller's signals are connected, because the handlers use them without
// null checks; the two toggle lists are the exception, as they come and go with a proposal.
AIAssistantSheet::AIAssistantSheet(WorkspaceState &workspace, AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_settings(settings)
{
    setFixedWidth(sheetWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(sideMargin, 18, sideMargin, 12);
    header->setSpacing(8);
    header->addWidget(new AIAccentSymbol(QStringLiteral("sparkles"), 14, this));
    header->addWidget(
        new DSTextLabel(tr("Kelvo Assistant"), DSFont::system(14, QFont::DemiBold), DSColor::textPrimary(), this));
    header->addStretch(1);
    m_headerSpinner = new DSActivityIndicator(16, this);
    header->addWidget(m_headerSpinner);
    layout->addLayout(header);

    // Body, empty conversation: the introduction and the starter chips.
    m_intro = new QWidget(this);
    auto *intro = new QVBoxLayout(m_intro);
    intro->setContentsMargins(sideMargin, 0, sideMargin, 12);
    intro->setSpacing(10);
    auto *introText = new DSTextLabel(tr("Ask about your tasks and notes, request changes, or have new tasks drafted "
                                         "— nothing is saved until you confirm."),
        DSFont::caption(), DSColor::textSecondary(), m_intro);
    introText->setWordWrap(true);
    intro->addWidget(introText);
    // The prompts are picked once, from whether a note is open at this moment; a note opened later
    // does not change them.
    m_chips = new FlowingChips(starterPrompts(workspace.openNoteID().has_value()), m_intro);
    connect(m_chips, &FlowingChips::tapped, this, [this](const QString &prompt) {
        // A tap fills the field but does not send, so the prompt can still be edited.
        setInstruction(prompt);
        m_field->setFocus(Qt::OtherFocusReason);
    });
    intro->addWidget(m_chips);
    layout->addWidget(m_intro);

    // Body, conversation: turns, the busy row and the proposal card.
    m_transcriptArea = new QScrollArea(this);
    m_transcriptArea->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which makes long bubbles wrap instead of running
    // out sideways.
    m_transcriptArea->setWidgetResizable(true);
    m_transcriptArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_transcriptArea->setFixedHeight(transcriptHeight);
    m_transcriptArea->viewport()->setAutoFillBackground(false);
    auto *transcript = new QWidget;
    m_transcriptLayout = new QVBoxLayout(transcript);
    m_transcriptLayout->setContentsMargins(sideMargin, 4, sideMargin, 4);
    m_transcriptLayout->setSpacing(10);
    m_busyRow = new QWidget(transcript);
    auto *busy = new QHBoxLayout(m_busyRow);
    busy->setContentsMargins(4, 0, 0, 0);
    busy->setSpacing(8);
    busy->addWidget(new DSActivityIndicator(14, m_busyRow));
    busy->addWidget(new DSTextLabel(tr("Working…"), DSFont::caption(), DSColor::textSecondary(), m_busyRow));
    busy->addStretch(1);
    m_transcriptLayout->addWidget(m_busyRow);
    m_card = new AIProposalCard(transcript);
    m_transcriptLayout->addWidget(m_card);
    // Takes up the spare height, so a short conversation stays at the top. Turns and receipts are
    // later inserted in front of the busy row, the card and this stretch.
    m_transcriptLayout->addStretch(1);
    m_transcriptArea->setWidget(transcript);
    // setWidget() makes the content fill its background; the sheet shows through.
    transcript->setAutoFillBackground(false);
    layout->addWidget(m_transcriptArea);

    // Composer.
    auto *composer = new QHBoxLayout;
    composer->setContentsMargins(sideMargin, 12, sideMargin, 0);
    composer->setSpacing(8);
    m_field = new GrowingTextEdit(1, 4, false);
    m_field->setFont(DSFont::body());
    m_field->setPlaceholderText(tr("Ask, change, or draft tasks…"));
    m_field->setAccessibleName(tr("Ask, change, or draft tasks…"));
    // The filter sees Return before the text edit does and can turn it into a submit.
    m_field->installEventFilter(this);
    auto *frame = new AIComposerFrame(m_field, this);
    composer->addWidget(frame, 1, Qt::AlignVCenter);
    m_send = new AISendButton(this);
    composer->addWidget(m_send, 0, Qt::AlignVCenter);
    layout->addLayout(composer);
    connect(m_field, &QTextEdit::textChanged, this, &AIAssistantSheet::updateComposer);
    connect(m_send, &QAbstractButton::clicked, this, &AIAssistantSheet::submit);

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(sideMargin, 14, sideMargin, 14);
    m_close = new QPushButton(tr("Close"), this);
    // In a dialog an auto-default button can be triggered by Enter, which here is meant for
    // applying the proposal.
    m_close->setAutoDefault(false);
    m_close->setToolTip(QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText));
    connect(m_close, &QPushButton::clicked, this, [this] { ai().closeAssistant(); });
    footer->addWidget(m_close);
    footer->addStretch(1);
    m_apply = new AICapsuleButton(AICapsuleButton::Style::confirm, applyTitle(0), this);
    connect(m_apply, &QAbstractButton::clicked, this, &AIAssistantSheet::applySelected);
    // The footer keeps its height when the button goes with the proposal.
    QSizePolicy keep = m_apply->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_apply->setSizePolicy(keep);
    footer->addWidget(m_apply);
    layout->addLayout(footer);

    AIController &controller = ai();
    if (controller.taskActionPreview())
        m_previewID = controller.taskActionPreview()->id;
    connect(&controller, &AIController::assistantTranscriptChanged, this, &AIAssistantSheet::rebuildTranscript);
    connect(&controller, &AIController::taskActionPreviewChanged, this, [this] {
        const AIController &controller = ai();
        const std::optional<QUuid> id
            = controller.taskActionPreview() ? std::optional(controller.taskActionPreview()->id) : std::nullopt;
        rebuildProposal();
        // The id tells a new proposal from another signal about the same one. For the same id the
        // rows are rebuilt but keep the user's ticks; a new id ticks everything, and a cleared
        // proposal (no id) empties the selection.
        if (id != m_previewID) {
            m_previewID = id;
            selectAllProposalRows();
            if (hasProposal())
                scrollToBottomOf(m_card);
        }
    });
    connect(&controller, &AIController::inFlightChanged, this, [this] {
        updateBusy();
        updateComposer();
    });
    // A question asked from the command palette while the sheet is open goes
    // out at once, as it does when the palette opens the sheet.
    connect(&controller, &AIController::assistantPrefillChanged, this, [this] {
        if (m_appeared)
            sendPrefill();
    });

    // The signals report later changes, so whatever the controller already holds when the sheet is
    // made is taken over here. rebuildProposal ends in updateApply and so needs the footer button
    // to exist.
    rebuildTranscript();
    rebuildProposal();
    updateBusy();
    updateComposer();
}

AIAssistantSheet::~AIAssistantSheet() = default;

AIController &AIAssistantSheet::ai() const
{
    // Dereferenced without a check: the workspace must have a controller for as long as the sheet
    // is in use.
    return *m_workspace.ai();
}

QStringList AIAssistantSheet::starterPrompts(bool hasOpenNote)
{
    return { tr("What's due this week?"), tr("Move today's tasks to next week"),
        hasOpenNote ? tr("Summarize the open note") : tr("What slipped from earlier?") };
}

QString AIAssistantSheet::changeSummary(const TaskActionChange &change, const Calendar &calendar)
{
    // Most fields have three states: absent means the change leaves them alone, present with a
    // value sets them, present without one clears them. The flags are absent, true or false. A
    // change with plannedToday false, completed true and nothing else reads "Remove from My Day ·
    // Complete"; one with no fields gives an empty string.
    QStringList parts;
    if (change.dueDate) {
        parts << (change.dueDate->isSet() ? tr("Due %1").arg(dayText(*change.dueDate->value(), calendar))
                                          : tr("Clear due date"));
    }
    if (change.reminderDate) {
        parts << (change.reminderDate->isSet()
                ? tr("Remind %1").arg(dayAndTimeText(*change.reminderDate->value(), calendar))
                : tr("Clear reminder"));
    }
    if (change.plannedToday)
        parts << (*change.plannedToday ? tr("Add to My Day") : tr("Remove from My Day"));
    if (change.completed)
        parts << (*change.completed ? tr("Complete") : tr("Reopen"));
    if (change.important)
        parts << (*change.important ? tr("Mark important") : tr("Not important"));
    if (change.listName) {
        parts << (change.listName->isSet() ? tr("Move to “%1”").arg(*change.listName->value())
                                           : tr("Move to Inbox"));
    }
    return parts.join(QStringLiteral(" · "));
}

QString AIAssistantSheet::createSummary(const TaskActionCreate &create, const Calendar &calendar)
{
    // A new task has nothing to clear, so an absent field simply adds no part. With no parts at
    // all the row still gets a text, "New task".
    QStringList parts;
    if (create.dueDate)
        parts << tr("Due %1").arg(dayText(*create.dueDate, calendar));
    if (create.reminderDate)
        parts << tr("Remind %1").arg(dayAndTimeText(*create.reminderDate, calendar));
    if (create.plannedToday)
        parts << tr("My Day");
    if (create.important)
        parts << tr("Important");
    if (create.listName)
        parts << tr("List “%1”").arg(*create.listName);
    return parts.isEmpty() ? tr("New task") : parts.join(QStringLiteral(" · "));
}

QString AIAssistantSheet::applyTitle(qsizetype count)
{
    // The program ships no translations, so Qt's plural forms (%n) would keep
    // "Change(s)"; the two English forms are chosen here.
    return count == 1 ? tr("Apply 1 Change") : tr("Apply %1 Changes").arg(count);
}

QString AIAssistantSheet::instruction() const
{
    return m_field->toPlainText();
}

void AIAssistantSheet::setInstruction(const QString &text)
{
    m_field->setText(text);
    // textCursor() returns a copy, so the moved cursor has to be set back. At the end, typing
    // carries on after the inserted prompt.
    QTextCursor cursor = m_field->textCursor();
    cursor.movePosition(QTextCursor::End);
    m_field->setTextCursor(cursor);
}

bool AIAssistantSheet::canSend() const
{
    // Any running operation blocks sending, not just one started here. The trimmed text serves
    // this test alone; submit passes the text on with its spaces.
    return !ai().inFlight() && !trimmedOfSpacesAndTabs(instruction()).isEmpty();
}

bool AIAssistantSheet::hasProposal() const
{
    const std::optional<AIController::TaskActionPreview> &preview = ai().taskActionPreview();
    // A preview without rows counts as no proposal, so neither the card nor the button appears for
    // it.
    return preview && (!preview->items.isEmpty() || !preview->creates.isEmpty());
}

void AIAssistantSheet::submit()
{
    if (!canSend())
        return;
    // Read before clear() empties the field.
    const QString text = instruction();
    m_field->clear();
    send(text);
}

void AIAssistantSheet::send(const QString &text)
{
    // Typed and prefilled questions both come through here. Service and limit are read from the
    // settings for each question, so a changed setting applies from the next one.
    const std::shared_ptr<const AIService> service = m_settings.aiService();
    if (!service)
        return;
    ai().askAssistant(text, service, int(m_settings.aiAssistantCreateLimit()));
}

void AIAssistantSheet::handleAppear()
{
    // Focus comes before the prefill: if that starts a request, the field is disabled while it has
    // the focus, which is the case in which updateComposer gives it back afterwards.
    m_field->setFocus(Qt::OtherFocusReason);
    sendPrefill();
}

void AIAssistantSheet::sendPrefill()
{
    const std::optional<QString> prefill = ai().assistantPrefill();
    if (!prefill)
        return;
    // Cleared before sending. Clearing can signal a prefill change, whose handler calls this
    // method again; that call finds nothing and returns, so the question goes out once. The local
    // copy keeps the text.
    ai().setAssistantPrefill(std::nullopt);
    send(*prefill);
}

void AIAssistantSheet::selectAllProposalRows()
{
    // Ids of changes and of new tasks go into one set. Without a preview the set stays empty,
    // which also resets the selection of a proposal that has gone.
    QSet<QUuid> ids;
    if (const std::optional<AIController::TaskActionPreview> &preview = ai().taskActionPreview()) {
        for (const AIController::TaskActionItem &item : preview->items)
            ids.insert(item.id);
        for (const AIController::TaskActionCreateItem &item : preview->creates)
            ids.insert(item.id);
    }
    setSelectedIDs(ids);
}

void AIAssistantSheet::setSelectedIDs(const QSet<QUuid> &ids)
{
    // The set is replaced as a whole, so a list that reports a tick has to include the ids ticked
    // in the other list, or those would be lost.
    m_selectedIDs = ids;
    // Both lists are bound to the one set.
    if (m_changesList)
        m_changesList->setSelectedIDs(ids);
    if (m_createsList)
        m_createsList->setSelectedIDs(ids);
    updateApply();
}

void AIAssistantSheet::applySelected()
{
    const std::optional<AIController::TaskActionPreview> preview = ai().taskActionPreview();
    if (!preview)
        return;
    QList<std::pair<QUuid, TaskActionChange>> changes;
    for (const AIController::TaskActionItem &item : preview->items) {
        if (m_selectedIDs.contains(item.id))
            changes.append({ item.taskID, item.change });
    }
    QList<TaskActionCreate> creates;
    for (const AIController::TaskActionCreateItem &item : preview->creates) {
        if (m_selectedIDs.contains(item.id))
            creates.append(item.create);
    }
    // What was applied, as the proposal described it, before it goes.
    AppliedReceipt receipt;
    // The number of turns at this moment fixes the receipt's place: with 2 turns so far, its card
    // stays between the second and the third when the conversation goes on.
    receipt.afterTurns = ai().assistantTranscript().size();
    const Calendar calendar = Calendar::current();
    for (const AIController::TaskActionItem &item : preview->items) {
        if (m_selectedIDs.contains(item.id))
            receipt.changed.append({ item.task.title, changeSummary(item.change, calendar) });
    }
    for (const AIController::TaskActionCreateItem &item : preview->creates) {
        if (m_selectedIDs.contains(item.id))
            receipt.added.append({ item.create.title, createSummary(item.create, calendar) });
    }
    if (!changes.isEmpty())
        ai().workspaceBridge().applyTaskChanges(changes);
    if (!creates.isEmpty())
        ai().workspaceBridge().createPlannedTasks(creates);
    if (!receipt.changed.isEmpty() || !receipt.added.isEmpty()) {
        m_receipts.append(receipt);
        rebuildTranscript();
        // With at least one turn in the transcript, the new receipt is at or below the final turn
        // count, so the rebuild has just made its card, and as the newest it is the last.
        scrollToBottomOf(m_receiptCards.last());
    }
    // Done last, because the handler for the proposal change empties m_selectedIDs, which the
    // loops above read.
    ai().setTaskActionPreview(std::nullopt);
    m_field->setFocus(Qt::OtherFocusReason);
}

QList<QLabel *> AIAssistantSheet::turnLabels() const
{
    QList<QLabel *> labels;
    for (QWidget *row : m_turnRows)
        labels.append(row->findChild<AIAssistantBubble *>()->label());
    return labels;
}

void AIAssistantSheet::rebuildTranscript()
{
    const QList<AIController::AssistantTurn> &turns = ai().assistantTranscript();
    // Taken before the old rows are deleted, so the end of the method can tell whether the number
    // of rows has changed.
    const qsizetype before = m_turnRows.size();
    qDeleteAll(m_turnRows);
    m_turnRows.clear();
    qDeleteAll(m_receiptCards);
    m_receiptCards.clear();
    // A conversation that starts again has applied nothing yet.
    if (turns.isEmpty())
        m_receipts.clear();
    QWidget *transcript = m_transcriptArea->widget();
    // Deleting a widget also takes it out of its layout, so inserting starts again at 0 and the
    // index counts what has been placed so far.
    int index = 0;
    qsizetype nextReceipt = 0;
    // Receipts are stored in the order they were applied, with turn counts that do not fall, so
    // one position moving forward is enough and each card is made once. A receipt with afterTurns
    // 2 is placed when turnIndex reaches 2, just before the third turn.
    auto addReceiptsUpTo = [&](qsizetype turnCount) {
        for (; nextReceipt < m_receipts.size() && m_receipts[nextReceipt].afterTurns <= turnCount; ++nextReceipt) {
            auto *card = new AIReceiptCard(m_receipts[nextReceipt], transcript);
            m_transcriptLayout->insertWidget(index++, card);
            m_receiptCards.append(card);
        }
    };
    for (qsizetype turnIndex = 0; turnIndex < turns.size(); ++turnIndex) {
        addReceiptsUpTo(turnIndex);
        const AIController::AssistantTurn &turn = turns[turnIndex];
        // A reply without text gets no row, for instance beside a proposal. It still counts as a
        // turn, which keeps turnIndex in step with the counts stored in the receipts.
        if (turn.role == AIController::AssistantTurn::Role::assistant && turn.text.isEmpty())
            continue;
        auto *row = new QWidget(transcript);
        auto *column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(3);
        auto *layout = new QHBoxLayout;
        layout->setSpacing(0);
        column->addLayout(layout);
        auto *bubble = new AIAssistantBubble(turn, row);
        // A question whose request failed stays, and says that it got no
        // answer (the alert that said why is gone by now).
        if (turn.unanswered) {
            auto *note = new DSTextLabel(
                tr("No answer: the request failed"), DSFont::caption(), DSColor::destructiveText(), row);
            note->setObjectName(QStringLiteral("unansweredNote"));
            column->addWidget(note, 0, Qt::AlignRight);
        }
        if (turn.role == AIController::AssistantTurn::Role::user) {
            // The stretch pushes the bubble to its side and the 40 stays free even for long text,
            // so a bubble gets at most 484 - 40 = 444.
            layout->addSpacing(40);
            layout->addStretch(1);
            layout->addWidget(bubble);
        } else {
            layout->addWidget(bubble);
            layout->addStretch(1);
            layout->addSpacing(40);
        }
        m_transcriptLayout->insertWidget(index++, row);
        m_turnRows.append(row);
    }
    addReceiptsUpTo(turns.size());
    const bool empty = turns.isEmpty();
    // The introduction and the transcript share one place: exactly one of them is shown.
    m_intro->setVisible(empty);
    m_transcriptArea->setVisible(!empty);
    // A rebuild that leaves the number of rows as it was, such as one for a new receipt, does not
    // scroll to the last turn; applySelected scrolls to the receipt itself.
    if (!m_turnRows.isEmpty() && m_turnRows.size() != before)
        scrollToBottomOf(m_turnRows.last());
}

void AIAssistantSheet::rebuildProposal()
{
    // The lists are deleted by name and their pointers reset, since setSelectedIDs tests them for
    // null. The section titles go next as the card's remaining children. The layout goes last,
    // because a widget that still has one does not accept the new one made below.
    delete m_changesList;
    delete m_createsList;
    m_changesList = nullptr;
    m_createsList = nullptr;
    qDeleteAll(m_card->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    delete m_card->layout();

    const std::optional<AIController::TaskActionPreview> &preview = ai().taskActionPreview();
    m_card->setVisible(hasProposal());
    if (hasProposal()) {
        auto *layout = new QVBoxLayout(m_card);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(8);
        const Calendar calendar = Calendar::current();
        auto bind = [this](AIToggleList *list) {
            // Set before connecting, so filling in the ticks is not reported back as a choice by
            // the user.
            list->setSelectedIDs(m_selectedIDs);
            connect(list, &AIToggleList::selectedIDsChanged, this, &AIAssistantSheet::setSelectedIDs);
        };
        if (!preview->items.isEmpty()) {
            layout->addWidget(AIProposalCard::sectionTitle(tr("Changes"), m_card));
            QList<AIToggleRow> rows;
            for (const AIController::TaskActionItem &item : preview->items)
                rows.append({ item.id, item.task.title, changeSummary(item.change, calendar) });
            m_changesList = new AIToggleList(rows, m_card);
            bind(m_changesList);
            layout->addWidget(m_changesList);
        }
        if (!preview->creates.isEmpty()) {
            layout->addWidget(AIProposalCard::sectionTitle(tr("New tasks"), m_card));
            QList<AIToggleRow> rows;
            for (const AIController::TaskActionCreateItem &item : preview->creates)
                rows.append({ item.id, item.create.title, createSummary(item.create, calendar) });
            m_createsList = new AIToggleList(rows, m_card);
            bind(m_createsList);
            layout->addWidget(m_createsList);
        }
    }
    updateApply();
}

void AIAssistantSheet::updateBusy()
{
    // The spinners show for an assistant request, while the field is disabled during any
    // operation, so it can be off without them.
    const bool working = ai().inFlight() == AIController::Operation::assistant;
    m_headerSpinner->setVisible(working);
    m_busyRow->setVisible(working);
}

void AIAssistantSheet::updateComposer()
{
    // A field that had the focus when a request disabled it takes it back
    // when the request ends, so the conversation goes on from the keyboard.
    dsSetEnabledKeepingFocus(m_field, !ai().inFlight());
    m_send->setEnabled(canSend());
    m_send->update();
}

void AIAssistantSheet::updateApply()
{
    m_apply->setVisible(hasProposal());
    // The count covers changes and new tasks together: two ticked changes and one new task read
    // "Apply 3 Changes".
    m_apply->setText(applyTitle(m_selectedIDs.size()));
    m_apply->setAccessibleName(m_apply->text());
    m_apply->setEnabled(!m_selectedIDs.isEmpty());
    // The text's length varies with the count, so the layout has to ask for the width again.
    m_apply->updateGeometry();
}

void AIAssistantSheet::scrollToBottomOf(QWidget *widget)
{
    // After the layout has placed the new row.
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(widget)] {
        if (!target || !m_transcriptArea->isVisible())
            return;
        QScrollBar *bar = m_transcriptArea->verticalScrollBar();
        const int bottom = target->mapTo(m_transcriptArea->widget(), QPoint(0, target->height())).y();
        // Moves down but not back up: with the target's bottom at 600 and a viewport of 340 the
        // bar goes to 600 - 340 + 4 = 264, unless it is already further down. The 4 leaves a small
        // gap below.
        bar->setValue(std::max(bar->value(), bottom - m_transcriptArea->viewport()->height() + 4));
    });
}

void AIAssistantSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows leave focus and prefill alone. Until the first one a prefill waits in the
    // controller; from then on its signal sends it directly.
    if (m_appeared)
        return;
    m_appeared = true;
    handleAppear();
}

void AIAssistantSheet::keyPressEvent(QKeyEvent *event)
{
    // The Enter key of the number pad carries KeypadModifier, which is therefore let through; a
    // key with any other modifier gets the default handling.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        ai().closeAssistant();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepted even when there is nothing to apply, so the key does not travel on to a parent
        // such as a dialog.
        event->accept();
        if (m_apply->isVisible() && m_apply->isEnabled())
            applySelected();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool AIAssistantSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Shift or Alt leaves the key to the text edit; plain Return and Ctrl+Return submit.
            // The key is swallowed even if submit finds nothing to send, so no stray line break
            // gets into the field.
            if (isReturn && !(key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
                submit();
                return true;
            }
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // Focus events reach the field alone, so its parent is told to repaint when the focus
            // comes or goes.
            m_field->parentWidget()->update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kelvo
