#pragma once

#include <QWidget>

class QKeyEvent;
class QPushButton;

namespace kelvo {

class AppSettings;

// Records the quick-capture shortcut: "Change" starts recording, with the
// keyboard (and its focus ring) on the button, which then reads "Press
// shortcut…"; the next key press with Ctrl and a letter or digit is stored in
// the settings and ends recording, and Escape ends it with nothing stored.
// "Reset" (shown only while the shortcut is not the default Ctrl+Shift+N)
// stores the default.
//
// While recording, the button takes every key press but Tab and Backtab, and
// the shortcut-override step before it, so none of the program's shortcuts
// fires. Whatever takes the keyboard from it (Tab, a click elsewhere, another
// window) ends recording, and the button reads "Change" again: it never
// says it listens while it does not.
//
// The settings must outlive the recorder; main thread only.
class ShortcutRecorderButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutRecorderButton)

public:
    // What one key press does while recording.
    enum class Outcome {
        ignored, // not a letter or digit: recording goes on
        refused, // without Ctrl, or Ctrl+N alone: recording goes on
        accepted, // stored, recording ends
        ended, // Escape: nothing stored, recording ends
    };
    struct KeyPress
    {
        Outcome outcome = Outcome::ignored;
        QString key; // the lower-case letter or digit, when accepted
        qint64 modifiers = 0; // Ctrl, Shift, Alt and Meta bits, when accepted
    };

    // Reads the key from `key` (Qt::Key, as QKeyEvent::key() gives it), never
    // from the typed text, so Shift or a keyboard layout's dead keys cannot
    // change it; every modifier but Ctrl, Shift, Alt and Meta is dropped.
    static KeyPress interpretKeyPress(int key, Qt::KeyboardModifiers modifiers);

    explicit ShortcutRecorderButton(AppSettings &settings, QWidget *parent = nullptr);
    ~ShortcutRecorderButton() override;

    bool isRecording() const { return m_recording; }
    // Starts recording, or ends it with nothing stored.
    void toggleRecording();
    // Stores the default shortcut; recording stays as it is.
    void resetShortcut();
    bool isDefaultShortcut() const;
    // One key press while recording; returns what it did.
    Outcome handleKeyPress(const QKeyEvent &event);

    QPushButton *changeButton() const { return m_changeButton; }
    QPushButton *resetButton() const { return m_resetButton; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setRecording(bool recording);
    void showState();

    AppSettings &m_settings;
    bool m_recording = false;
    QPushButton *m_changeButton = nullptr;
    QPushButton *m_resetButton = nullptr;
};

} // namespace kelvo
