#pragma once

#include "AIKit/BrainDump.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace kelvo {

class AICancellation;
class AIService;
class AppSettings;
class DSTextLabel;
class VoiceRecorder;
class WorkspaceState;

// The voice capture sheet: records and transcribes on this computer through
// its VoiceRecorder, shows the words while they are recognised, and then
// saves the transcript as a note, or sends the text (never the audio) to the
// user's AI provider and previews the structured note it answers (a title,
// Markdown and suggested tasks, each of which the user can untick) before
// saving it with the ticked tasks bound to task lines in it. The workspace
// creates the notes and tasks; the sheet stores nothing itself.
//
// The host makes a new sheet for every presentation and closes it on done(),
// which comes after "Cancel" (or Escape) and after a save. With `autoStart`
// the recording starts when the sheet is first shown. When the sheet is
// hidden or destroyed its recorder is cancelled and a structuring request
// still under way is abandoned: its answer changes nothing.
class AIVoiceCaptureView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AIVoiceCaptureView)

public:
    enum class Stage { idle, recording, review, structuring, preview };
    Q_ENUM(Stage)

    static constexpr int sheetWidth = 460;

    AIVoiceCaptureView(bool autoStart, WorkspaceState &workspace, AppSettings &settings,
        std::unique_ptr<VoiceRecorder> recorder, QWidget *parent = nullptr);
    ~AIVoiceCaptureView() override;

    Stage stage() const { return m_stage; }
    // The transcript of review, structuring and preview.
    const QString &stageTranscript() const { return m_transcript; }
    // The answer shown in preview.
    const std::optional<BrainDump> &previewDump() const { return m_dump; }
    const QSet<QUuid> &selectedTaskIDs() const { return m_selectedTaskIDs; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    VoiceRecorder &recorder() const { return *m_recorder; }

    // The status line while recording, from the recorder's phase.
    QString recordingStatus() const;
    // What the transcript box shows before the first word.
    QString transcriptPlaceholder() const;
    // The preview's save button: "Save Note" for an answer without tasks,
    // else "Save Note + N Task(s)" with N the ticked tasks.
    static QString saveButtonTitle(bool answerHasTasks, int tickedCount);

    // What the buttons run.
    QCoro::Task<void> startRecording();
    QCoro::Task<void> finishRecording();
    void saveNote();
    void makeNoteAndTasks();
    void saveNoteWithTasks();
    void cancelCapture();

Q_SIGNALS:
    void done();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<void> structureTranscript(std::shared_ptr<const AIService> service, QString transcript);
    void setStage(Stage stage);
    void setErrorMessage(const std::optional<QString> &message);
    // Abandons the capture and whatever structuring runs: the sheet is going.
    void close();
    void finish();

    void rebuildStage();
    void rebuildButtons();
    void updateRecordingView();
    QAbstractButton *addProminentButton(const QString &title);

    WorkspaceState &m_workspace;
    AppSettings &m_settings;
    std::unique_ptr<VoiceRecorder> m_recorder;
    const bool m_autoStart;
    bool m_autoStarted = false;
    bool m_closed = false;
    // Tells a start still under way that the sheet has gone.
    std::stop_source m_lifetime;
    std::unique_ptr<AICancellation> m_structuring;

    Stage m_stage = Stage::idle;
    QString m_transcript;
    std::optional<BrainDump> m_dump;
    QSet<QUuid> m_selectedTaskIDs;
    std::optional<QString> m_errorMessage;

    // Children.
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_stageSection = nullptr; // rebuilt with the stage
    QWidget *m_errorRow = nullptr;
    DSTextLabel *m_errorLabel = nullptr;
    QHBoxLayout *m_stageButtons = nullptr;
    QPointer<QAbstractButton> m_prominent; // the stage's prominent button, if any
    QPointer<DSTextLabel> m_statusLabel; // recording
    QPointer<DSTextLabel> m_transcriptLabel; // recording
};

} // namespace kelvo
