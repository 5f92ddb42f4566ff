#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace kelvo {

class AIService;
class WorkspaceState;

// One AI action the user can pick by name, in the editor's AI menu or the
// command palette. Running it only opens a sheet of the AI controller or
// hands a request to it; the controller runs the request, one at a time, and
// shows its failures.
struct AIAction
{
    Q_DECLARE_TR_FUNCTIONS(kelvo::AIAction)

public:
    enum class Group { capture, assistant, selection, note };

    // What is open, which decides the actions on offer.
    struct Availability
    {
        bool noteOpen = false;
        bool noteOrFileOpen = false; // for the tag suggestions
        bool transformable = false; // for the text transforms; the same as noteOrFileOpen

        friend bool operator==(const Availability &, const Availability &) = default;
    };

    QString id; // stable: "ai.transform.fixGrammar", ...
    Group group = Group::capture;
    QString title;
    QString subtitle; // the palette's hint
    QString icon; // a design-system symbol name
    // Runs on the main thread and returns at once. Reaches the controller
    // through the workspace when it runs; does nothing once the workspace is
    // gone.
    std::function<void()> run;

    static Availability availability(const WorkspaceState &workspace);

    // The actions on offer, in order: voice capture and the assistant, then
    // (with something transformable open) the six text transforms, "Find
    // Tasks in Note" with a note open and "Suggest Tags". Empty without an AI
    // service. The requests use `service`, the one current now.
    static QList<AIAction> catalog(
        const Availability &availability, WorkspaceState &workspace, std::shared_ptr<const AIService> service);
};

} // namespace kelvo
