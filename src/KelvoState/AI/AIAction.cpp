/*
 * Builds the list of AI actions from what is open in the workspace. availability() reduces the
 * workspace to three flags, and catalog() turns those into actions whose `run` reaches the AI
 * controller only when called. Each request action keeps the service it was built with, so a list
 * built earlier goes on using that one.
 */
#include "KelvoState/AI/AIAction.h"

#include "AIKit/AIService.h"
#include "AIKit/TextTransform.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoState/Workspace/WorkspaceState.h"

#include <QPointer>

namespace kelvo {

namespace {

// A run that reaches the workspace's controller when it runs, while the
// workspace lives.
std::function<void()> withController(WorkspaceState &workspace, std::function<void(AIController &)> action)
{
    // The QPointer becomes null when the workspace is destroyed, so a menu or palette that
    // outlives it can still call `run`.
    return [workspace = QPointer<WorkspaceState>(&workspace), action = std::move(action)] {
        if (workspace)
            action(*workspace->ai());
    };
}

} // namespace

AIAction::Availability AIAction::availability(const WorkspaceState &workspace)
{
    const bool noteOpen = workspace.openNoteID().has_value();
    const bool noteOrFileOpen = noteOpen || workspace.openFilePath().has_value();
    // With a file open but no note, this gives false, true, true.
    return Availability { noteOpen, noteOrFileOpen, noteOrFileOpen };
}

QList<AIAction> AIAction::catalog(
    const Availability &availability, WorkspaceState &workspace, std::shared_ptr<const AIService> service)
{
    QList<AIAction> actions;
    if (!service)
        return actions;
    const QString sparkles = QStringLiteral("sparkles");
    actions << AIAction { QStringLiteral("ai.capture.voice"), Group::capture, tr("Voice Capture"),
        tr("dictate a note and its tasks"), QStringLiteral("waveform.badge.mic"),
        withController(workspace, [](AIController &ai) { ai.setVoiceCapturePresented(true); }) };
    actions << AIAction { QStringLiteral("ai.assistant"), Group::assistant, tr("Kelvo Assistant"),
        tr("ask about your tasks and notes, or change them"), sparkles,
        withController(workspace, [](AIController &ai) { ai.setAssistantPresented(true); }) };
    // With nothing open the list ends here, with voice capture and the assistant.
    if (!availability.transformable)
        return actions;
    for (const TextTransform transform : allTextTransforms) {
        // `transform` and `service` are captured by value: the loop variable is gone when the
        // action runs, and the shared pointer keeps the service alive until then.
        actions << AIAction { QStringLiteral("ai.transform.") + identifier(transform), Group::selection,
            kelvo::title(transform), tr("selected text"), sparkles,
            withController(workspace, [transform, service](AIController &ai) { ai.runTransform(transform, service); }) };
    }
    // Needs a note, not just a file: extractTasks() in the controller returns without doing
    // anything when no note is open.
    if (availability.noteOpen) {
        actions << AIAction { QStringLiteral("ai.note.extractTasks"), Group::note, tr("Find Tasks in Note"),
            tr("action items as linked tasks"), sparkles,
            withController(workspace, [service](AIController &ai) { ai.extractTasks(service); }) };
    }
    if (availability.noteOrFileOpen) {
        actions << AIAction { QStringLiteral("ai.note.suggestTags"), Group::note, tr("Suggest Tags"),
            tr("from your existing #tags"), sparkles,
            withController(workspace, [service](AIController &ai) { ai.suggestTags(service); }) };
    }
    return actions;
}

} // namespace kelvo
