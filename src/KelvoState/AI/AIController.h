#pragma once

#include "AIKit/AICancellation.h"
#include "AIKit/AIFailure.h"
#include "AIKit/BrainDump.h"
#include "AIKit/ExtractedTask.h"
#include "AIKit/ParsedTask.h"
#include "AIKit/TaskActionPlan.h"
#include "AIKit/TaskActionSnapshot.h"
#include "AIKit/TextTransform.h"
#include "KelvoState/AI/AIWorkspaceBridge.h"
#include "MarkdownEditor/core/EditorController.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <variant>
#include <qcoro/qcorotask.h>

namespace kelvo {

class AIService;
class TodoTask;
class WorkspaceState;

// A text transform's result, with what it is to replace: the selection
// as it was when the request started, or the whole document's text then.
struct AITransformPreview
{
    struct WholeDocument
    {
        QString original;
        friend bool operator==(const WholeDocument &, const WholeDocument &) = default;
    };
    using Target = std::variant<EditorSelection, WholeDocument>;

    TextTransform transform = TextTransform::summarize;
    Target target;
    QString result;

    friend bool operator==(const AITransformPreview &, const AITransformPreview &) = default;
};

// The one AI operation of the main window at a time, and what it leaves for
// the window to show: the operation that runs, the message of the last failed
// or refused action, a result under review, the assistant's conversation and
// latest proposal, and the voice capture and assistant sheets.
//
// Every request goes through start(): a start while another request runs is
// refused silently. Each start and each cancel() raises the run generation;
// a request may publish its value, set the error or end the running state
// only while the generation is still the one its start produced, so a
// request that was cancelled or overtaken changes nothing when it ends.
//
// Made by the application with the workspace and handed to it
// (WorkspaceState::setAI()), which ends its life; main thread only.
class AIController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AIController)

public:
    enum class Operation {
        parseTask,
        extractTasks,
        transform,
        suggestTags,
        taskTagSuggestions,
        assistant,
        structureVoice, // the voice capture runs its request itself; never in flight
        convertDrawing,
    };
    Q_ENUM(Operation)

    using TransformPreview = AITransformPreview;

    // A result that waits for the user's review. The result sheet is shown
    // per result, identified by `id`.
    struct AIResult
    {
        // A transform, the tasks found in a note (never empty), the tags
        // suggested for it (never empty) or a drawing as text.
        using Kind = std::variant<TransformPreview, QList<ExtractedTask>, QStringList, BrainDump>;

        QUuid id = QUuid::createUuid();
        Kind kind;
        // The note that was open when the request started; none for a
        // transform.
        std::optional<QUuid> targetNoteID;

        friend bool operator==(const AIResult &a, const AIResult &b) { return a.id == b.id; }
    };

    // One turn of the assistant conversation.
    struct AssistantTurn
    {
        enum class Role { user, assistant };

        QUuid id = QUuid::createUuid();
        Role role = Role::user;
        QString text; // the instruction as sent (trimmed), or the reply as received
        // A user's turn whose request failed: it got no answer.
        bool unanswered = false;

        friend bool operator==(const AssistantTurn &, const AssistantTurn &) = default;
    };

    // One proposed change to an existing task. It names the task by id, with
    // the task as it was when the request was sent for showing; applying the
    // row fetches the task again, so a task deleted meanwhile is skipped.
    struct TaskActionItem
    {
        QUuid id = QUuid::createUuid();
        QUuid taskID;
        TaskActionSnapshot task;
        TaskActionChange change;

        friend bool operator==(const TaskActionItem &, const TaskActionItem &) = default;
    };

    // One proposed new task.
    struct TaskActionCreateItem
    {
        QUuid id = QUuid::createUuid();
        TaskActionCreate create;

        friend bool operator==(const TaskActionCreateItem &, const TaskActionCreateItem &) = default;
    };

    // The proposal made from one assistant reply.
    struct TaskActionPreview
    {
        QUuid id = QUuid::createUuid();
        QString reply;
        QList<TaskActionItem> items;
        QList<TaskActionCreateItem> creates;

        friend bool operator==(const TaskActionPreview &, const TaskActionPreview &) = default;
    };

    // The work of one request: given the request's cancellation switch, its
    // value or failure.
    template<typename T>
    using Work = std::function<QCoro::Task<kelvo::AIResult<T>>(AICancellation cancel)>;

    explicit AIController(WorkspaceState &workspace, QObject *parent = nullptr);
    ~AIController() override;

    WorkspaceState &workspace() const { return m_workspace; }
    // What AI requests read of the workspace and how their confirmed results
    // reach it.
    AIWorkspaceBridge &workspaceBridge() { return m_workspaceBridge; }

    // ---- Observable state -------------------------------------------------
    // Each signal is emitted only when the value changed, except for
    // resultChanged, taskActionPreviewChanged and assistantTranscriptChanged,
    // which follow every assignment.

    const std::optional<Operation> &inFlight() const { return m_inFlight; }

    // The message of the last failed or refused AI action; the window shows
    // it in the "AI action failed" alert and clears it when the alert closes.
    // A new request does not clear it.
    const std::optional<QString> &error() const { return m_error; }
    void setError(const std::optional<QString> &error);

    const std::optional<AIResult> &result() const { return m_result; }
    void setResult(const std::optional<AIResult> &result);

    bool isVoiceCapturePresented() const { return m_voiceCapturePresented; }
    void setVoiceCapturePresented(bool presented);

    bool isAssistantPresented() const { return m_assistantPresented; }
    void setAssistantPresented(bool presented);

    const std::optional<TaskActionPreview> &taskActionPreview() const { return m_taskActionPreview; }
    void setTaskActionPreview(const std::optional<TaskActionPreview> &preview);

    const QList<AssistantTurn> &assistantTranscript() const { return m_assistantTranscript; }

    // A request the assistant sheet sends first when it comes on screen.
    const std::optional<QString> &assistantPrefill() const { return m_assistantPrefill; }
    void setAssistantPrefill(const std::optional<QString> &prefill);

    // ---- Requests -----------------------------------------------------------

    // Starts `operation`: refused (false, nothing changes) while a request
    // runs. Otherwise the work runs at once; `onSuccess` gets its value while
    // inFlight() still names the operation, unless the request was cancelled
    // or overtaken meanwhile. A failure sets error() to its description and
    // its advice (and marks the assistant's question unanswered); a
    // cancellation never shows anything.
    template<typename T>
    bool start(Operation operation, Work<T> work, std::function<void(T)> onSuccess)
    {
        if (m_inFlight)
            return false;
        const qint64 generation = beginRequest(operation);
        run<T>(generation, *m_inFlightCancel, std::move(work), std::move(onSuccess));
        return true;
    }

    // Cancels the running request, if any: it can no longer publish anything.
    // The error, the result, the proposal and the transcript stay.
    void cancel();

    // The assistant sheet's "Close": cancels a running assistant request (only
    // that), hides the sheet and empties the conversation, the proposal and
    // the prefill.
    void closeAssistant();

    // ---- Operations on the open note ---------------------------------------
    // Each reads what it needs when it starts and turns the reply into
    // result() for review (or error()); a start while another request runs
    // does nothing.

    // The selection, else the whole open document (not blank), rewritten.
    void runTransform(TextTransform transform, std::shared_ptr<const AIService> service);
    // The action items of the open note.
    void extractTasks(std::shared_ptr<const AIService> service);
    // Tags for the open note or file, preferring the known ones; tags the
    // text carries already are dropped.
    void suggestTags(std::shared_ptr<const AIService> service);
    // A drawing's PNG image as a note with tasks.
    void convertDrawing(QByteArray imageData, std::shared_ptr<const AIService> service);
    // Replaces what the waiting transform result was made from with the
    // result, when that text is still there unchanged; else says so. A whole
    // document is saved at once (a failed save is reported in the
    // workspace's lastErrorMessage) and its task lines reach their tasks.
    void applyTransform();

    // start() for the task capture and the task tag suggestions, whose
    // callers handle the value.
    bool runParseTask(Operation operation, Work<ParsedTask> work, std::function<void(ParsedTask)> onSuccess)
    {
        return start<ParsedTask>(operation, std::move(work), std::move(onSuccess));
    }
    bool runTaskTagSuggestions(
        Operation operation, Work<QStringList> work, std::function<void(QStringList)> onSuccess)
    {
        return start<QStringList>(operation, std::move(work), std::move(onSuccess));
    }

    static QString nothingToTransformMessage();
    static QString noTasksFoundMessage();
    static QString noTagsFoundMessage();
    static QString noteChangedMessage();
    static QString selectionChangedMessage();

    // ---- The assistant ------------------------------------------------------

    // Sends one instruction with the workspace's tasks, lists, recent notes
    // and open note, and the conversation so far. A blank instruction does
    // nothing; while any request runs the error says to wait. The reply adds
    // an assistant turn and replaces the proposal.
    void askAssistant(const QString &instruction, std::shared_ptr<const AIService> service, int createLimit);

    // The last six answered exchanges of the transcript, oldest first; an
    // instruction without a reply is skipped.
    QList<AssistantExchange> conversationSoFar() const;

    // What the assistant is told about one task ("planned today" in the
    // user's calendar).
    TaskActionSnapshot snapshot(const TodoTask &task) const;

    // The change rows of a proposal: changes whose id is no UUID or names
    // none of `tasks` are dropped.
    static QList<TaskActionItem> previewItems(
        const QList<TaskActionChange> &changes, const QHash<QUuid, TaskActionSnapshot> &tasks);

    static QString waitMessage();

Q_SIGNALS:
    void inFlightChanged();
    void errorChanged();
    void resultChanged();
    void voiceCapturePresentedChanged();
    void assistantPresentedChanged();
    void taskActionPreviewChanged();
    void assistantTranscriptChanged();
    void assistantPrefillChanged();

private:
    qint64 beginRequest(Operation operation);
    // The end of a request of `generation`: publishes a failure and ends the
    // running state while the request is still current.
    void endRequest(qint64 generation, const AICancellation &cancel, const std::optional<AIFailure> &failure);
    bool isCurrent(qint64 generation, const AICancellation &cancel) const
    {
        return generation == m_runGeneration && !cancel.isCancelled();
    }
    void setInFlight(const std::optional<Operation> &operation);
    void appendTurn(AssistantTurn::Role role, const QString &text);

    template<typename T>
    QCoro::Task<void> run(
        qint64 generation, AICancellation cancel, Work<T> work, std::function<void(T)> onSuccess)
    {
        const QPointer<AIController> self(this);
        kelvo::AIResult<T> result = co_await work(cancel);
        if (!self)
            co_return;
        if (result) {
            if (isCurrent(generation, cancel))
                onSuccess(result.take());
            endRequest(generation, cancel, std::nullopt);
        } else {
            endRequest(generation, cancel, result.failure());
        }
    }

    WorkspaceState &m_workspace;
    AIWorkspaceBridge m_workspaceBridge;
    std::optional<Operation> m_inFlight;
    std::optional<AICancellation> m_inFlightCancel;
    qint64 m_runGeneration = 0;
    std::optional<QString> m_error;
    std::optional<AIResult> m_result;
    bool m_voiceCapturePresented = false;
    bool m_assistantPresented = false;
    std::optional<TaskActionPreview> m_taskActionPreview;
    QList<AssistantTurn> m_assistantTranscript;
    std::optional<QString> m_assistantPrefill;
};

} // namespace kelvo
