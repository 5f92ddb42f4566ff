/*
 * Runs AI requests for the workspace and publishes their outcome as an error, a result or an
 * assistant preview, each with a change signal. A request copies the text it works on when it
 * begins and passes a service call and a completion handler to start(). The run generation ties
 * the pieces together: beginRequest() and cancel() raise it, and endRequest() compares it to tell
 * the current request from a stale one. Results are only proposals; a transform reaches the
 * document later, in applyTransform(), if the text is still the same.
 */
#include "KelvoState/AI/AIController.h"

#include "AIKit/AIService.h"
#include "KelvoState/Common/Tags.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

namespace kelvo {

namespace {

// Returns whether the value changed, so that the setters emit their signal only for a real change.
template<typename T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// The exchanges the assistant sees of its conversation.
constexpr qsizetype conversationLimit = 6;

} // namespace

AIController::AIController(WorkspaceState &workspace, QObject *parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_workspaceBridge(workspace)
{ }

AIController::~AIController()
{
    // A request still running can no longer publish into a controller that
    // is gone; its transfer is abandoned.
    cancel();
}

QString AIController::waitMessage()
{
    return tr("Please wait for the current AI action to finish.");
}

void AIController::setError(const std::optional<QString> &error)
{
    if (assign(m_error, error))
        Q_EMIT errorChanged();
}

// Emits each time, without comparing, so a new result equal to the last one is still announced.
void AIController::setResult(const std::optional<AIResult> &result)
{
    m_result = result;
    Q_EMIT resultChanged();
}

void AIController::setVoiceCapturePresented(bool presented)
{
    if (assign(m_voiceCapturePresented, presented))
        Q_EMIT voiceCapturePresentedChanged();
}

void AIController::setAssistantPresented(bool presented)
{
    if (assign(m_assistantPresented, presented))
        Q_EMIT assistantPresentedChanged();
}

void AIController::setTaskActionPreview(const std::optional<TaskActionPreview> &preview)
{
    m_taskActionPreview = preview;
    Q_EMIT taskActionPreviewChanged();
}

void AIController::setAssistantPrefill(const std::optional<QString> &prefill)
{
    if (assign(m_assistantPrefill, prefill))
        Q_EMIT assistantPrefillChanged();
}

void AIController::setInFlight(const std::optional<Operation> &operation)
{
    if (assign(m_inFlight, operation))
        Q_EMIT inFlightChanged();
}

// Raising the generation makes earlier requests stale. The returned number identifies this one to
// endRequest(): after 5 is handed out, a late end of request 4 no longer clears the running state.
qint64 AIController::beginRequest(Operation operation)
{
    const qint64 generation = ++m_runGeneration;
    setInFlight(operation);
    m_inFlightCancel = AICancellation();
    return generation;
}

void AIController::endRequest(
    qint64 generation, const AICancellation &cancel, const std::optional<AIFailure> &failure)
{
    // Cancelled and outdated requests end without a message, because the user stopped them or has
    // moved on.
    if (failure && !failure->isCancelled() && isCurrent(generation, cancel)) {
        // The question stays in the conversation, marked as one that got no
        // answer.
        if (m_inFlight == Operation::assistant) {
            // Searched from the end, as the question that failed is the newest user turn. This has
            // to happen before the running state is cleared below, since `m_inFlight` tells that
            // the failure is the assistant's.
            for (auto turn = m_assistantTranscript.rbegin(); turn != m_assistantTranscript.rend(); ++turn) {
                if (turn->role == AssistantTurn::Role::user) {
                    turn->unanswered = true;
                    Q_EMIT assistantTranscriptChanged();
                    break;
                }
            }
        }
        setError(failure->descriptionWithAdvice());
    }
    // Only the current request ends the running state; an older one finds it
    // taken by a newer request, or already ended by cancel().
    if (generation == m_runGeneration) {
        m_inFlightCancel.reset();
        setInFlight(std::nullopt);
    }
}

void AIController::cancel()
{
    // Raised even when nothing is running. A request that finishes despite the cancellation then
    // no longer counts as current.
    ++m_runGeneration;
    if (m_inFlightCancel) {
        // The token is copied and the member cleared before the cancellation is signalled, so code
        // that it sets off finds no request left to cancel.
        const AICancellation cancelled = *m_inFlightCancel;
        m_inFlightCancel.reset();
        cancelled.cancel();
    }
    setInFlight(std::nullopt);
}

// Ends the conversation for good: the transcript is cleared, so the next question starts without
// earlier exchanges. Only an assistant request is cancelled; a transform or tag suggestion that is
// running goes on.
void AIController::closeAssistant()
{
    if (m_inFlight == Operation::assistant)
        cancel();
    setAssistantPresented(false);
    setTaskActionPreview(std::nullopt);
    m_assistantTranscript.clear();
    Q_EMIT assistantTranscriptChanged();
    setAssistantPrefill(std::nullopt);
}

void AIController::appendTurn(AssistantTurn::Role role, const QString &text)
{
    AssistantTurn turn;
    turn.role = role;
    turn.text = text;
    m_assistantTranscript.append(turn);
    Q_EMIT assistantTranscriptChanged();
}

QString AIController::nothingToTransformMessage()
{
    return tr("Select some text, or open a note with content first.");
}

QString AIController::noTasksFoundMessage()
{
    return tr("No open action items found in this note.");
}

QString AIController::noTagsFoundMessage()
{
    return tr("AI didn't find any tags that fit this content.");
}

QString AIController::noteChangedMessage()
{
    return tr("The note changed while AI was working — nothing was replaced.");
}

QString AIController::selectionChangedMessage()
{
    return tr("The selected text changed while AI was working — nothing was replaced.");
}

// Works on the selection if there is one, otherwise on the whole document. The target stored with
// the preview records the original text, which applyTransform() needs to notice edits made in the
// meantime.
void AIController::runTransform(TextTransform transform, std::shared_ptr<const AIService> service)
{
    if (!service)
        return;
    QString input;
    TransformPreview::Target target;
    if (const std::optional<EditorSelection> selection = m_workspace.editor()->currentSelection()) {
        input = selection->text;
        target = *selection;
    } else {
        const MarkdownDocument *document = m_workspace.document();
        if (!document || document->text().trimmed().isEmpty()) {
            setError(nothingToTransformMessage());
            return;
        }
        input = document->text();
        target = TransformPreview::WholeDocument { input };
    }
    // The service is captured as a shared pointer, so it lives as long as the request even if the
    // workspace switches to another one.
    start<QString>(
        Operation::transform,
        [service, input, transform, now = m_workspace.now()](AICancellation cancel) {
            return service->transform(input, transform, std::move(cancel), now);
        },
        [this, transform, target](QString text) {
            AIResult result;
            result.kind = TransformPreview { transform, target, text };
            setResult(result);
        });
}

// Returns without a message when no service, note or document is there. The note's ID is kept with
// the result, so the tasks belong to the note they were found in even if another one is open by
// then.
void AIController::extractTasks(std::shared_ptr<const AIService> service)
{
    const std::optional<QUuid> noteID = m_workspace.openNoteID();
    const MarkdownDocument *document = m_workspace.document();
    if (!service || !noteID || !document)
        return;
    start<QList<ExtractedTask>>(
        Operation::extractTasks,
        [service, text = document->text(), now = m_workspace.now()](AICancellation cancel) {
            return service->extractTasks(text, now, std::move(cancel));
        },
        [this, noteID](QList<ExtractedTask> tasks) {
            // An empty list is a valid answer, but there is nothing to confirm, so it is shown as
            // a message instead of a result.
            if (tasks.isEmpty()) {
                setError(noTasksFoundMessage());
                return;
            }
            AIResult result;
            result.kind = tasks;
            result.targetNoteID = noteID;
            setResult(result);
        });
}

// Filters out the tags the text already has twice: from the known tags offered to the service, and
// from its answer, which may name them all the same. If the text has #work and the answer is
// "Work" and "travel", only "travel" is kept.
void AIController::suggestTags(std::shared_ptr<const AIService> service)
{
    const MarkdownDocument *document = m_workspace.document();
    if (!service || !document)
        return;
    const QString text = document->text();
    // Empty when a file rather than a note is open; the result then has no target note.
    const std::optional<QUuid> noteID = m_workspace.openNoteID();
    const QStringList ownTags = extractTags(text);
    QStringList preferred;
    for (const QString &tag : m_workspaceBridge.knownTags()) {
        // The lookup is in lower case, so it relies on `ownTags` holding lower-case tags.
        if (!ownTags.contains(tag.toLower()))
            preferred.append(tag);
    }
    start<QStringList>(
        Operation::suggestTags,
        [service, text, preferred, now = m_workspace.now()](AICancellation cancel) {
            return service->suggestTags(text, preferred, std::move(cancel), now);
        },
        [this, noteID, ownTags](QStringList suggested) {
            QStringList kept;
            for (const QString &tag : std::as_const(suggested)) {
                if (!ownTags.contains(tag.toLower()))
                    kept.append(tag);
            }
            if (kept.isEmpty()) {
                setError(noTagsFoundMessage());
                return;
            }
            AIResult result;
            result.kind = kept;
            result.targetNoteID = noteID;
            setResult(result);
        });
}

// Needs neither an open note nor a document. The target note is the one open when the request
// starts, or none.
void AIController::convertDrawing(QByteArray imageData, std::shared_ptr<const AIService> service)
{
    if (!service)
        return;
    const std::optional<QUuid> noteID = m_workspace.openNoteID();
    start<BrainDump>(
        Operation::convertDrawing,
        [service, imageData, now = m_workspace.now()](AICancellation cancel) {
            return service->convertDrawing(imageData, now, std::move(cancel));
        },
        [this, noteID](BrainDump note) {
            AIResult result;
            result.kind = note;
            result.targetNoteID = noteID;
            setResult(result);
        });
}

// Applies the transform the user confirmed. Does nothing if the current result is missing or of
// another kind.
void AIController::applyTransform()
{
    if (!m_result || !std::holds_alternative<TransformPreview>(m_result->kind))
        return;
    // Copied, not referenced, because the next step clears `m_result`. Clearing it before the text
    // is touched means a second call finds nothing to apply.
    const TransformPreview preview = std::get<TransformPreview>(m_result->kind);
    setResult(std::nullopt);

    if (const auto *whole = std::get_if<TransformPreview::WholeDocument>(&preview.target)) {
        MarkdownDocument *document = m_workspace.document();
        // The whole text is compared, so a single character typed since the request started is
        // enough to refuse the replacement.
        if (!document || document->text() != whole->original) {
            setError(noteChangedMessage());
            return;
        }
        document->setText(preview.result);
        // A failed write is shown; the document keeps its new text, marked
        // unsaved, for the next save.
        if (const std::optional<DocumentError> failure = document->save())
            m_workspace.setLastErrorMessage(failure->message);
        m_workspace.save();
        // Task lines the new text adds, changes or drops reach their tasks now.
        m_workspace.syncTasksFromOpenNote();
        return;
    }
    const EditorSelection &selection = std::get<EditorSelection>(preview.target);
    // The expected text is passed along with the range, because the range alone could point at
    // other text after an edit. A refusal is reported as a changed selection.
    if (!m_workspace.editor()->replaceText(selection.text, selection.range, preview.result))
        setError(selectionChangedMessage());
}

// Adds the question to the transcript and asks the service for a plan. The answer becomes a reply
// and a preview; no task is changed here.
void AIController::askAssistant(
    const QString &instruction, std::shared_ptr<const AIService> service, int createLimit)
{
    const QString request = instruction.trimmed();
    if (request.isEmpty() || !service)
        return;
    // Checked before the question is added, so one that is refused leaves no turn in the
    // conversation.
    if (m_inFlight) {
        setError(waitMessage());
        return;
    }

    // The context is read now, before anything waits.
    const QList<AssistantExchange> conversation = conversationSoFar();
    QList<TaskActionSnapshot> tasks;
    // Kept for the answer: previewItems() accepts only changes to tasks that were sent along with
    // the question.
    QHash<QUuid, TaskActionSnapshot> tasksByID;
    for (const TodoTask *task : m_workspaceBridge.assistantTaskSnapshots()) {
        // Copied into a plain value, so the request does not depend on task objects that may be
        // deleted while it runs.
        tasks.append(snapshot(*task));
        tasksByID.insert(task->id(), tasks.constLast());
    }
    const QList<NoteSnapshot> notes = m_workspaceBridge.recentNoteTitles();
    const std::optional<OpenNoteContext> openNote = m_workspaceBridge.openNoteText();
    const QStringList listNames = m_workspaceBridge.listNames();
    appendTurn(AssistantTurn::Role::user, request);

    start<TaskActionPlan>(
        Operation::assistant,
        [=, this](AICancellation cancel) {
            return service->planTaskActions(request, conversation, tasks, notes, openNote, listNames,
                createLimit, m_workspace.now(), std::move(cancel));
        },
        [this, tasksByID](TaskActionPlan plan) {
            // The reply joins the transcript even when the plan holds no changes, which is what
            // pairs it with the question in conversationSoFar().
            TaskActionPreview preview;
            preview.reply = plan.reply;
            preview.items = previewItems(plan.changes, tasksByID);
            appendTurn(AssistantTurn::Role::assistant, plan.reply);
            for (const TaskActionCreate &create : std::as_const(plan.creates)) {
                TaskActionCreateItem item;
                item.create = create;
                preview.creates.append(item);
            }
            setTaskActionPreview(preview);
        });
}

// Pairs each answer with the question before it. A question without an answer is dropped: user A,
// user B, assistant C gives the single exchange B and C.
QList<AssistantExchange> AIController::conversationSoFar() const
{
    QList<AssistantExchange> exchanges;
    std::optional<QString> pending;
    for (const AssistantTurn &turn : m_assistantTranscript) {
        if (turn.role == AssistantTurn::Role::user) {
            // Overwrites an earlier question that is still waiting for its answer.
            pending = turn.text;
        } else if (pending) {
            exchanges.append({ *pending, turn.text });
            pending.reset();
        }
    }
    // Keeps the newest exchanges: of eight, the first two are cut.
    if (exchanges.size() > conversationLimit)
        exchanges = exchanges.mid(exchanges.size() - conversationLimit);
    return exchanges;
}

TaskActionSnapshot AIController::snapshot(const TodoTask &task) const
{
    const Calendar calendar = Calendar::current();
    const QDateTime now = m_workspace.now();
    TaskActionSnapshot snapshot;
    snapshot.id = task.id();
    snapshot.title = task.title();
    if (const TaskList *list = task.list())
        snapshot.listName = list->name();
    snapshot.dueDate = task.dueDate();
    snapshot.reminderDate = task.reminderDate();
    // A task planned for another day reads as false here, just like one with no plan.
    snapshot.plannedToday = task.plannedFor() && calendar.isSameDay(*task.plannedFor(), now);
    snapshot.isCompleted = task.isCompleted();
    snapshot.isImportant = task.isImportant();
    return snapshot;
}

// Turns the planned changes into items to confirm, in the order of the plan. An ID that can't be
// parsed or was not among the tasks sent is skipped, so an invented ID can't reach the preview.
QList<AIController::TaskActionItem> AIController::previewItems(
    const QList<TaskActionChange> &changes, const QHash<QUuid, TaskActionSnapshot> &tasks)
{
    QList<TaskActionItem> items;
    for (const TaskActionChange &change : changes) {
        const std::optional<QUuid> id = uuidFromString(change.id);
        if (!id)
            continue;
        const auto task = tasks.constFind(*id);
        if (task == tasks.cend())
            continue;
        TaskActionItem item;
        item.taskID = *id;
        // The task as it was when the question was asked, not as it is now.
        item.task = *task;
        item.change = change;
        items.append(item);
    }
    return items;
}

} // namespace kelvo
