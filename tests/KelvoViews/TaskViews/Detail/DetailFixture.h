#pragma once

#include "../../../KelvoState/Workspace/DocumentFixture.h"
#include "KelvoState/LinkedFolders/ExternalTaskMirror.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/ViewKit/ViewEnvironment.h"
#include "KelvoViews/TaskViews/Detail/TaskDetailPanel.h"
#include "KelvoState/TaskViews/Detail/TaskTitleWriteBack.h"
#include "PersistenceKit/ModelContext.h"

#include <QSignalSpy>

namespace kelvo::test {

// A workspace over a real store with a linked folder on disk (its mirror
// loaded), the settings, and the panel's title write-back; panels made on it
// are shown offscreen. Wednesday 15 May 2024, 10:30 UTC is now (TZ=UTC).
class DetailFixture : public DocumentFixture
{
public:
    DetailFixture()
        : m_settings(workspace().defaults(), {})
        , m_folders(context())
        , m_mirror(context())
        , m_writeBack(workspace())
    {
        m_folders.loadFolders();
        m_mirror.setLinkedFolders(&m_folders);
    }

    AppSettings &settings() { return m_settings; }
    ExternalTaskMirror &mirror() { return m_mirror; }
    TaskTitleWriteBack &writeBack() { return m_writeBack; }

    ViewEnvironment environment()
    {
        ViewEnvironment environment;
        environment.context = &context();
        environment.settings = &m_settings;
        environment.workspace = &workspace();
        environment.linkedFolders = &m_folders;
        environment.externalTaskMirror = &m_mirror;
        return environment;
    }

    // A panel on screen for `task`.
    std::unique_ptr<TaskDetailPanel> panel(TodoTask &task)
    {
        auto panel = std::make_unique<TaskDetailPanel>(task, environment(), m_writeBack);
        panel->resize(TaskDetailPanel::panelWidth + TaskDetailPanel::margin, 900);
        panel->show();
        if (!QTest::qWaitForWindowExposed(panel.get()))
            qWarning("The panel was not exposed");
        return panel;
    }

    // The line of a task in Markdown.
    static QString line(const QString &marker, const QString &title, bool done = false)
    {
        return (done ? u"- [x] " : u"- [ ] ") + title + u" <!-- kelvo:task:" + marker + u" -->";
    }

private:
    AppSettings m_settings;
    LinkedFoldersState m_folders;
    ExternalTaskMirror m_mirror;
    TaskTitleWriteBack m_writeBack;
};

} // namespace kelvo::test
