#pragma once

#include "DesignSystem/DSModalWindow.h"

class QLabel;

namespace kelvo {

class AppSettings;

// A read-only card of the program's keyboard shortcuts in three sections
// (Create, Navigate, Editor), shown over the settings window as a sheet (the
// design system's raised surface, as every sheet is). The
// quick-capture row shows the user's shortcut and follows a change of it
// while the card is open; the other rows show the shell's fixed shortcuts.
// "Done" (also Return and Escape) closes it. Closed, it gives the keyboard
// back to the window and the widget that had it when it opened.
//
// The settings must outlive the sheet; main thread only.
class KeyboardShortcutsSheet final : public DSModalWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyboardShortcutsSheet)

public:
    struct Row
    {
        QString section;
        QString label;
        QString keys;
    };

    explicit KeyboardShortcutsSheet(AppSettings &settings, QWidget *parent = nullptr);
    ~KeyboardShortcutsSheet() override;

    // The thirteen rows in display order, with the current quick-capture
    // shortcut.
    static QList<Row> rows(const AppSettings &settings);

    // The label that shows the quick-capture shortcut.
    QLabel *quickCaptureKeys() const { return m_quickCaptureKeys; }

private:
    AppSettings &m_settings;
    QLabel *m_quickCaptureKeys = nullptr;
};

} // namespace kelvo
