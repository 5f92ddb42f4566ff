#pragma once

#include "KelvoViews/ViewKit/ViewEnvironment.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace kelvo {

class DSAlert;
class LiveQueryBase;
class SegmentedControl;
class TaskList;
class ViewBackground;
template<typename T>
class LiveQuery;

// The "Appearance" pane: theme, accent, the coloured sidebar with the tint
// of each of its three sections, and "Reset All" of the task-view
// backgrounds.
//
// The controls write their settings at once and follow changes made
// elsewhere; the tint pickers are disabled while the sidebar is not
// coloured, and keep their values. "Reset All" is enabled while a view has
// a background of its own; it asks first, since it also deletes the user's
// own photos, then resets through BackgroundReset and says so when the
// store could not save (the reset is then undone).
//
// The environment's objects must outlive the pane; main thread only.
class AppearanceSettingsPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppearanceSettingsPane)

public:
    explicit AppearanceSettingsPane(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~AppearanceSettingsPane() override;

    SegmentedControl *themePicker() const { return m_themePicker; }
    QComboBox *accentPicker() const { return m_accentPicker; }
    QCheckBox *coloredToggle() const { return m_coloredToggle; }
    QComboBox *listsTintPicker() const { return m_tintPickers[0]; }
    QComboBox *notesTintPicker() const { return m_tintPickers[1]; }
    QComboBox *tagsTintPicker() const { return m_tintPickers[2]; }
    QPushButton *resetButton() const { return m_resetButton; }
    // The confirmation or the failure message while one is open.
    DSAlert *openMessage() const;

    // Asks, then resets every background.
    void confirmReset();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void resetBackgrounds();
    void showSettings();
    void showResetEnabled();
    void fillSwatches();

    ViewEnvironment m_environment;
    std::unique_ptr<LiveQuery<ViewBackground>> m_viewBackgrounds;
    std::unique_ptr<LiveQuery<TaskList>> m_lists;
    SegmentedControl *m_themePicker = nullptr;
    QComboBox *m_accentPicker = nullptr;
    QCheckBox *m_coloredToggle = nullptr;
    std::array<QComboBox *, 3> m_tintPickers {};
    QPushButton *m_resetButton = nullptr;
    QPointer<DSAlert> m_message;
};

} // namespace kelvo
