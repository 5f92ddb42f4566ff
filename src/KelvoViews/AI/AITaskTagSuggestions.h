#pragma once

#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QLabel;
class QStackedLayout;

namespace kelvo {

class AppSettings;
class DSActivityIndicator;
class DetailLabelButton;
class FlowLayout;
class TodoTask;
class WorkspaceState;

// The detail panel's "Suggest tags" row: asks the AI provider for tags that
// fit the task shown (its title, and its notes after a line feed when it has
// any), preferring the tags in use, and offers the reply's tags as chips. A
// click on a chip appends " #tag" to the task's title
// (TaskCommands::addTag) and takes that chip away; with none left the row
// reads "No fitting tags".
//
// Tags the title carries already (any letter case) are neither preferred nor
// offered. The suggestions belong to the task they were asked for: a reply
// that arrives after the panel moved to another task is kept under that
// task's id and never shown against the task now shown, and showing another
// task clears them. Only one AI request runs at a time (AIController), so a
// click while another runs does nothing; a failed request leaves the row as
// it was (the controller holds the message for the window).
//
// The task must stay alive while it is shown; the workspace and the settings
// must outlive the row. Main thread only.
class AITaskTagSuggestions final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AITaskTagSuggestions)

public:
    enum class State { idle, loading, suggestions, none };

    AITaskTagSuggestions(TodoTask &task, WorkspaceState &workspace, AppSettings &settings, QWidget *parent = nullptr);
    ~AITaskTagSuggestions() override;

    void setTask(TodoTask &task);

    void askForSuggestions();
    void addSuggestedTag(const QString &tag);

    State state() const;
    // The tags offered now (none unless they were made for the task shown).
    QStringList shownSuggestions() const;
    DetailLabelButton *suggestButton() const { return m_suggest; }
    // The chips, in order.
    QList<QAbstractButton *> chips() const;

private:
    void refresh();

    TodoTask *m_task; // not owned
    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    std::optional<QStringList> m_suggestions;
    std::optional<QUuid> m_suggestionsTaskID;
    QStackedLayout *m_stack = nullptr;
    DetailLabelButton *m_suggest = nullptr;
    DSActivityIndicator *m_spinner = nullptr;
    QWidget *m_chipsBox = nullptr;
    FlowLayout *m_chips = nullptr;
    QLabel *m_none = nullptr;
};

} // namespace kelvo
