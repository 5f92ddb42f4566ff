#pragma once

#include "DesignSystem/DSFocusReturn.h"

#include <QWidget>
#include <optional>

namespace kelvo {

class ShellViewFactory;

// The single settings window, titled "Settings". Its content is the
// factory's settings view, made when the window is first opened; the window
// takes the size the content asks for and cannot be resized beyond it. It is
// never reopened at launch: only the "Settings…" command (and whatever else
// calls openSettings on the scenes) opens it.
//
// Escape (when nothing in it takes the key), Ctrl+W and Ctrl+F4 (the
// desktop's close shortcuts) close it; closing gives the keyboard back to
// the window and the widget that had it when the settings opened.
class SettingsWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsWindow)

public:
    // The identifier other parts of the program open this window by.
    static inline const QString windowID = QStringLiteral("settings");

    explicit SettingsWindow(ShellViewFactory &views, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_content = nullptr; // child, or null
    std::optional<DSFocusReturn> m_focusReturn; // while shown
};

} // namespace kelvo
