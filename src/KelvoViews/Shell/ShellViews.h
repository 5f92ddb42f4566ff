#pragma once

#include "KelvoViews/Shell/ShellViewFactory.h"
#include "KelvoViews/ViewKit/ViewEnvironment.h"

#include <memory>

namespace kelvo {

class SpeechEngine;
class TaskDetailPanels;

// The program's views for the shell's plug points. Each part of the program
// that brings a screen or piece fills in its function in ShellViews.cpp,
// creating its view with the environment; see ShellViewFactory for what each
// function is asked for and what the shell does with it.
//
// Every plug point has its view now.
class ShellViews final : public ShellViewFactory
{
public:
    explicit ShellViews(const ViewEnvironment &environment);
    ~ShellViews() override;

    const ViewEnvironment &environment() const { return m_environment; }

    QWidget *makeTaskBoard(const TaskScope &scope, QWidget *parent) override;
    QWidget *makeWeekBoard(QWidget *parent) override;
    QWidget *makeNoteScreen(const QUuid &noteID, QWidget *parent) override;
    QWidget *makeFileScreen(const QString &path, QWidget *parent) override;
    QWidget *makeSidebar(QWidget *parent) override;
    QWidget *makeBackground(const std::optional<TaskScope> &scope, QWidget *parent) override;
    bool providesBackgroundPicker() const override;
    QWidget *makeBackgroundPicker(const TaskScope &scope, QWidget *parent) override;
    bool providesCommandPalette() const override;
    QWidget *makeCommandPalette(QWidget *parent) override;
    QWidget *makeNewItemButton(QWidget *parent) override;
    QWidget *makeAIHubButton(QWidget *parent) override;
    QWidget *makeAIEditorMenu(QWidget *parent) override;
    QWidget *makeHeadingMenu(EditorController *editor, QWidget *parent) override;
    QWidget *makeAIResultSheet(const AIController::AIResult &result, QWidget *parent) override;
    QWidget *makeVoiceCaptureSheet(std::function<void()> onDone, QWidget *parent) override;
    QWidget *makeAssistantSheet(QWidget *parent) override;
    QWidget *makeSettingsView(QWidget *parent) override;

private:
    ViewEnvironment m_environment;
    // Made with the first task or week board; outlives every board.
    std::unique_ptr<TaskDetailPanels> m_detailPanels;
    // Made with the first voice capture sheet; keeps its loaded speech model
    // for the next one.
    std::shared_ptr<SpeechEngine> m_speechEngine;
};

} // namespace kelvo
