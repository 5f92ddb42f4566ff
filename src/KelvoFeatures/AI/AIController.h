#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace kelvo {

// The one AI operation of the main window at a time, and what it leaves for
// the window to show: a result under review, the voice capture and assistant
// sheets, and the message of the last failed action.
//
// So far this holds only the four fields the main window binds to (the
// window presents a surface while its field holds and writes the field back
// when the surface closes). The operations that set them, and the rest of the
// result, come with the AI controller's own work; until then nothing in the
// program sets these fields.
//
// Made by WorkspaceState::ai() on first use; main thread only.
class AIController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AIController)

public:
    // A result that waits for the user's review. The result sheet is shown
    // per result, identified by `id`; the kinds of result and their payloads
    // join here with the review sheets.
    struct AIResult
    {
        QUuid id = QUuid::createUuid();
        // The note that was open when the request started.
        std::optional<QUuid> targetNoteID;

        friend bool operator==(const AIResult &a, const AIResult &b) { return a.id == b.id; }
    };

    explicit AIController(QObject *parent = nullptr);
    ~AIController() override;

    const std::optional<AIResult> &result() const { return m_result; }
    void setResult(const std::optional<AIResult> &result);

    bool isVoiceCapturePresented() const { return m_voiceCapturePresented; }
    void setVoiceCapturePresented(bool presented);

    bool isAssistantPresented() const { return m_assistantPresented; }
    void setAssistantPresented(bool presented);

    // The message of the last failed AI action; the window shows it in the
    // "AI action failed" alert and clears it when the alert closes.
    const std::optional<QString> &error() const { return m_error; }
    void setError(const std::optional<QString> &error);

Q_SIGNALS:
    // Each only when the value really changed.
    void resultChanged();
    void voiceCapturePresentedChanged();
    void assistantPresentedChanged();
    void errorChanged();

private:
    std::optional<AIResult> m_result;
    bool m_voiceCapturePresented = false;
    bool m_assistantPresented = false;
    std::optional<QString> m_error;
};

} // namespace kelvo
