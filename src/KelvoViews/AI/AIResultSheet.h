#pragma once

#include "KelvoState/AI/AIController.h"

#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>

class QLocale;

namespace kelvo {

class AISheetScaffold;
class AITagChip;
class AIToggleList;
class WorkspaceState;

// The review of an AI result before it touches the open note, in the AI
// sheet frame; one of four layouts by the result's kind:
// - a transform: "Original" and "Suggestion" as plain text; "Replace"
//   applies it through AIController::applyTransform(), "Copy" puts exactly
//   the suggestion on the clipboard and leaves the sheet open;
// - tasks found in the note: a toggle list, every task ticked at first;
//   "Add N Tasks" hands the ticked ones to insertExtractedTasks();
// - suggested tags: a row of tag chips, every tag selected at first;
//   "Add N Tags" hands the selected ones to insertSuggestedTags();
// - a drawing as text: its title, its Markdown as plain text and its tasks
//   as a toggle list; "Append to Note" hands the text and the ticked tasks
//   to appendDrawingConversion().
// Every button but "Copy" ends the review by clearing the controller's
// result (which closes the sheet), before the controller's
// AIWorkspaceBridge writes into the workspace. Escape
// is "Cancel": it clears the result and does nothing else. Nothing the
// model wrote is ever interpreted as markup.
//
// The workspace (and its controller) must outlive the sheet; main thread
// only.
class AIResultSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AIResultSheet)

public:
    AIResultSheet(const AIController::AIResult &result, WorkspaceState &workspace, QWidget *parent = nullptr);
    ~AIResultSheet() override;

    const AIController::AIResult &result() const { return m_result; }
    AISheetScaffold *frame() const { return m_frame; }
    // The found tasks' list (found tasks and drawing layouts, when there are
    // tasks), else null; the tag chips (tags layout).
    AIToggleList *taskList() const { return m_taskList; }
    const QList<AITagChip *> &tagChips() const { return m_tagChips; }

    const QSet<QUuid> &selectedTaskIDs() const { return m_selectedTaskIDs; }
    const QSet<QString> &selectedTags() const { return m_selectedTags; }

    // "Add 1 Task", "Add 2 Tasks"; "Add 1 Tag", "Add 4 Tags".
    static QString addTasksTitle(qsizetype count);
    static QString addTagsTitle(qsizetype count);
    // A found task's due day as day and abbreviated month in `locale`'s order,
    // or none when its due date does not read.
    static std::optional<QString> dueDetail(const ExtractedTask &task, const QLocale &locale);

private:
    void buildTransform(const AITransformPreview &preview);
    void buildExtractedTasks(const QList<ExtractedTask> &tasks);
    void buildTags(const QStringList &tags);
    void buildDrawing(const BrainDump &dump);
    AIToggleList *makeTaskList(const QList<ExtractedTask> &tasks, QWidget *parent);
    void updateConfirm();
    void cancel();
    void confirm();
    void copySuggestion();

    WorkspaceState &m_workspace;
    const AIController::AIResult m_result;
    AISheetScaffold *m_frame = nullptr; // child
    AIToggleList *m_taskList = nullptr; // inside the frame
    QList<AITagChip *> m_tagChips; // inside the frame
    QSet<QUuid> m_selectedTaskIDs;
    QSet<QString> m_selectedTags;
};

} // namespace kelvo
