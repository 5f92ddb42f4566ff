/*
 * Runs a dictation from microphone to saved note as a sheet driven by one stage value. setStage()
 * is the single way to change stage: it drops data the new stage must not keep, then rebuilds the
 * middle section and the right-hand buttons. Recording, stopping and the AI request are
 * coroutines; after each wait they check that the sheet still exists and is not closed before
 * touching it. Recorder signals only refresh the recording stage's texts and button. Saving or
 * cancelling ends in close() followed by done().
 */
#include "KelvoViews/AI/AIVoiceCaptureView.h"

#include "AIKit/AICancellation.h"
#include "AIKit/AIProviderKind.h"
#include "AIKit/AIService.h"
#include "DesignSystem/DSActivityIndicator.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbolView.h"
#include "DesignSystem/DSTextLabel.h"
#include "KelvoViews/AI/AICapsuleButton.h"
#include "KelvoViews/AI/AITextCard.h"
#include "KelvoViews/AI/AIToggleList.h"
#include "KelvoViews/ViewKit/WidgetRetirement.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Voice/VoiceRecorder.h"
#include "KelvoState/Workspace/WorkspaceState.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kelvo {

namespace {

// The platform's orange and red, as the error line and the live microphone
// show them.
const DSDynamicColor &systemOrange()
{
    static const DSDynamicColor color(dsHex(0xFF9500), dsHex(0xFF9F0A));
    return color;
}
const DSDynamicColor &systemRed()
{
    static const DSDynamicColor color(dsHex(0xFF3B30), dsHex(0xFF453A));
    return color;
}

// The transcript scrolls within a card of a fixed height.
AITextCard *transcriptCard(DSTextLabel *label, QWidget *parent)
{
    return new AITextCard(label, AITextCard::Height::fixed, 140, AITextCard::Scrolling::insideInset, parent);
}

// A symbol and one line of muted text; an active row shows the symbol in
// red, pulsing.
QWidget *makeStatusRow(const QString &symbol, bool active, DSTextLabel *text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *icon = new DSSymbolView(symbol, 13, active ? systemRed() : DSColor::textMuted(), row);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    // The caller creates the label without a parent; the row owns it from here.
    text->setParent(row);
    text->setWordWrap(true);
    layout->addWidget(text, 1, Qt::AlignVCenter);
    // The pulse fades from 1.0 to 0.3 and back in 1.2 s and repeats without end. Effect and
    // animation are children of the icon, so they go with it when the stage is rebuilt.
    if (active && !dsReduceMotion(parent)) {
        auto *fade = new QGraphicsOpacityEffect(icon);
        icon->setGraphicsEffect(fade);
        auto *pulse = new QVariantAnimation(icon);
        pulse->setStartValue(1.0);
        pulse->setKeyValueAt(0.5, 0.3);
        pulse->setEndValue(1.0);
        pulse->setDuration(1200);
        pulse->setLoopCount(-1);
        QObject::connect(pulse, &QVariantAnimation::valueChanged, fade,
            [fade](const QVariant &value) { fade->setOpacity(value.toReal()); });
        pulse->start();
    }
    return row;
}

} // namespace

AIVoiceCaptureView::AIVoiceCaptureView(bool autoStart, WorkspaceState &workspace, AppSettings &settings,
    std::unique_ptr<VoiceRecorder> recorder, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_settings(settings)
    , m_recorder(std::move(recorder))
    , m_autoStart(autoStart)
{
    setFixedWidth(sheetWidth);
    setWindowTitle(tr("Voice capture"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(18, 18, 18, 18);
    m_layout->setSpacing(12);
    // The sheet is held to its layout's size hint, so it grows and shrinks by itself as stages
    // change and the error row comes and goes.
    m_layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(5);
    heading->addWidget(new DSSymbolView(QStringLiteral("waveform.badge.mic"), 13, DSColor::textPrimary(), this));
    heading->addWidget(
        new DSTextLabel(tr("Voice capture"), DSFont::system(13, QFont::DemiBold), DSColor::textPrimary(), this), 1);
    m_layout->addLayout(heading);

    m_stageSection = new QWidget(this);
    m_layout->addWidget(m_stageSection);

    m_errorRow = new QWidget(this);
    m_errorRow->setFixedWidth(sheetWidth - 2 * 18);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(5);
    errorLayout->addWidget(
        new DSSymbolView(QStringLiteral("exclamationmark.triangle"), 11, systemOrange(), m_errorRow), 0, Qt::AlignTop);
    m_errorLabel = new DSTextLabel(QString(), DSFont::caption(), systemOrange(), m_errorRow);
    m_errorLabel->setWordWrap(true);
    errorLayout->addWidget(m_errorLabel, 1);
    m_errorRow->hide();
    m_layout->addWidget(m_errorRow);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 2, 0, 0);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    // Return belongs to the prominent button through keyPressEvent(); an auto-default Cancel in a
    // dialog could take it instead.
    cancel->setAutoDefault(false);
    cancel->setToolTip(QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText));
    connect(cancel, &QPushButton::clicked, this, &AIVoiceCaptureView::cancelCapture);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    m_stageButtons = new QHBoxLayout;
    buttons->addLayout(m_stageButtons);
    m_layout->addLayout(buttons);

    // All four signals lead to one slot that returns at once outside the recording stage, so they
    // may fire at any time. The provider matters because the placeholder names it.
    connect(m_recorder.get(), &VoiceRecorder::phaseChanged, this, &AIVoiceCaptureView::updateRecordingView);
    connect(m_recorder.get(), &VoiceRecorder::downloadingModelChanged, this, &AIVoiceCaptureView::updateRecordingView);
    connect(m_recorder.get(), &VoiceRecorder::transcriptChanged, this, &AIVoiceCaptureView::updateRecordingView);
    connect(&m_settings, &AppSettings::aiProviderChanged, this, &AIVoiceCaptureView::updateRecordingView);

    rebuildStage();
    rebuildButtons();
}

AIVoiceCaptureView::~AIVoiceCaptureView()
{
    // Stops the recorder and any request still running. Coroutines waiting at this point find
    // their QPointer null when they resume and leave.
    close();
}

QString AIVoiceCaptureView::recordingStatus() const
{
    switch (m_recorder->phase()) {
    case VoiceRecorder::Phase::recording:
        return tr("Listening — speak your thoughts, then hit Done");
    case VoiceRecorder::Phase::stopping:
        return tr("Finishing the transcription…");
    // Both phases fall through to the download or microphone text below.
    case VoiceRecorder::Phase::idle:
    case VoiceRecorder::Phase::preparing:
        break;
    }
    if (m_recorder->isDownloadingModel())
        return tr("Downloading the on-device speech model…");
    return tr("Getting the microphone ready…");
}

QString AIVoiceCaptureView::transcriptPlaceholder() const
{
    const std::optional<AIProviderKind> &provider = m_settings.aiProvider();
    const QString name = provider ? displayName(*provider) : tr("your AI provider");
    return tr("Everything you say is transcribed on this device; only the text goes to %1.").arg(name);
}

// With tasks in the answer, 1 ticked gives "Save Note + 1 Task", and 0 gives "Save Note + 0
// Tasks". Without tasks the count is not looked at.
QString AIVoiceCaptureView::saveButtonTitle(bool answerHasTasks, int tickedCount)
{
    if (!answerHasTasks)
        return tr("Save Note");
    // The program ships no translations, so Qt's plural forms would keep
    // "Task(s)": the two English forms are chosen here.
    return tickedCount == 1 ? tr("Save Note + 1 Task") : tr("Save Note + %1 Tasks").arg(tickedCount);
}

QCoro::Task<void> AIVoiceCaptureView::startRecording()
{
    // The sheet may be deleted while the coroutine waits, so `self` must be tested before any
    // member is read. m_closed covers a sheet that was closed but still exists.
    const QPointer<AIVoiceCaptureView> self(this);
    setErrorMessage(std::nullopt);
    VoiceRecorder *recorder = m_recorder.get();
    // close() requests a stop on this token, which tells a start still under way to give up.
    const std::optional<VoiceCaptureError> error = co_await recorder->start(m_lifetime.get_token());
    if (!self || m_closed)
        co_return;
    if (error)
        setErrorMessage(error->errorDescription());
    // The stage follows the recorder: a start that failed, or was given up
    // quietly, after a second click had already shown the recording stage
    // must not leave the sheet there with "Done" disabled for good.
    if (m_recorder->phase() != VoiceRecorder::Phase::idle)
        setStage(Stage::recording);
    else if (m_stage == Stage::recording)
        setStage(Stage::idle);
}

QCoro::Task<void> AIVoiceCaptureView::finishRecording()
{
    const QPointer<AIVoiceCaptureView> self(this);
    VoiceRecorder *recorder = m_recorder.get();
    const QString transcript = co_await recorder->stop();
    if (!self || m_closed)
        co_return;
    // An empty transcript returns to the idle stage with a message instead of offering an empty
    // note for review.
    if (!transcript.isEmpty()) {
        setErrorMessage(std::nullopt);
        // Set before the stage changes: the review card is built from m_transcript inside
        // setStage().
        m_transcript = transcript;
        setStage(Stage::review);
    } else {
        setErrorMessage(tr("Nothing was heard — try again closer to the microphone."));
        // setStage() does not touch the error row, so the message stays visible over the fresh
        // idle stage.
        setStage(Stage::idle);
    }
}

void AIVoiceCaptureView::saveNote()
{
    if (m_stage != Stage::review)
        return;
    // The note is made before the stage changes, because going to idle clears m_transcript.
    Note *note = m_workspace.ai()->workspaceBridge().createVoiceNote(m_transcript);
    setStage(Stage::idle);
    // The sheet closes only if a note came back.
    if (note)
        finish();
}

void AIVoiceCaptureView::makeNoteAndTasks()
{
    if (m_stage != Stage::review)
        return;
    std::shared_ptr<const AIService> service = m_settings.aiService();
    // Without a service the review stage stays as it is, and the text can still be saved plain.
    if (!service)
        return;
    setErrorMessage(std::nullopt);
    setStage(Stage::structuring);
    // The coroutine takes the service and the text by value, so both outlast this call and any
    // change of settings during the request. The returned task is dropped; the coroutine runs on
    // without it.
    structureTranscript(std::move(service), m_transcript);
}

QCoro::Task<void> AIVoiceCaptureView::structureTranscript(std::shared_ptr<const AIService> service, QString transcript)
{
    const QPointer<AIVoiceCaptureView> self(this);
    m_structuring = std::make_unique<AICancellation>();
    // A copy held by the coroutine, so the check after the wait does not depend on m_structuring,
    // which a later request replaces.
    const AICancellation cancel = *m_structuring;
    AIResult<BrainDump> result = co_await service->structureVoiceNote(transcript, QDateTime::currentDateTime(), cancel);
    // An answer for a sheet that has gone changes nothing.
    if (!self || m_closed || cancel.isCancelled())
        co_return;
    if (result) {
        BrainDump dump = result.take();
        // Every suggested task starts ticked: three tasks with distinct ids make the button read
        // "Save Note + 3 Tasks". The selection and m_dump must both be in place before setStage(),
        // which builds the list and the button from them.
        m_selectedTaskIDs.clear();
        for (const ExtractedTask &task : std::as_const(dump.tasks))
            m_selectedTaskIDs.insert(task.id);
        m_transcript = transcript;
        m_dump = std::move(dump);
        setStage(Stage::preview);
    } else {
        // A failed request goes back to review with the transcript intact, so the user can try
        // again or save it as it is.
        setErrorMessage(result.failure().description());
        m_transcript = transcript;
        setStage(Stage::review);
    }
}

void AIVoiceCaptureView::saveNoteWithTasks()
{
    if (m_stage != Stage::preview || !m_dump)
        return;
    // Walks the answer instead of the set of ids, so the tasks keep the order in which they were
    // shown.
    QList<ExtractedTask> kept;
    for (const ExtractedTask &task : std::as_const(m_dump->tasks)) {
        if (m_selectedTaskIDs.contains(task.id))
            kept << task;
    }
    // Must come before setStage(), which drops m_dump on leaving the preview.
    m_workspace.ai()->workspaceBridge().createVoiceNoteWithTasks(m_dump->title, m_dump->markdown, kept);
    setStage(Stage::idle);
    finish();
}

void AIVoiceCaptureView::cancelCapture()
{
    m_recorder->cancel();
    close();
    Q_EMIT done();
}

void AIVoiceCaptureView::finish()
{
    // The signal goes out last, when everything is stopped and no member is used afterwards.
    m_recorder->cancel();
    close();
    Q_EMIT done();
}

// Can run more than once, for example from finish() and then from the destructor, so each step
// here must bear repeating.
void AIVoiceCaptureView::close()
{
    // Set first, so a coroutine that resumes because of the stops below already sees the sheet as
    // closed.
    m_closed = true;
    m_lifetime.request_stop();
    m_recorder->cancel();
    // Null until the first request to structure a transcript.
    if (m_structuring)
        m_structuring->cancel();
}

void AIVoiceCaptureView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_autoStarted limits this to the first showing: hiding the sheet and showing it again does
    // not open the microphone a second time.
    if (m_autoStart && !m_autoStarted && m_stage == Stage::idle && !m_closed) {
        m_autoStarted = true;
        startRecording();
    }
}

void AIVoiceCaptureView::hideEvent(QHideEvent *event)
{
    // A spontaneous hide comes from the window system, as when the window is minimised; recording
    // goes on through that.
    QWidget::hideEvent(event);
    // Hidden with its window (the sheet closing) rather than by a parent
    // that merely changes pages.
    if (!event->spontaneous())
        m_recorder->cancel();
}

void AIVoiceCaptureView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancelCapture();
        return;
    }
    // Enter on the number pad arrives with KeypadModifier, so that one is let through;
    // Shift+Return and the like go to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // Return does what a click on the prominent button would, and nothing while that button is
        // disabled. The key is swallowed in either case, so it does not travel on to the parent.
        if (m_prominent && m_prominent->isVisible() && m_prominent->isEnabled())
            m_prominent->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AIVoiceCaptureView::setStage(Stage stage)
{
    // An answer exists only during the preview. Whoever enters that stage must fill m_dump first,
    // since both rebuild steps read it without a check.
    if (stage != Stage::preview)
        m_dump.reset();
    // Review, structuring and preview keep the transcript; the idle and recording stages start
    // without one.
    if (stage == Stage::idle || stage == Stage::recording)
        m_transcript.clear();
    m_stage = stage;
    rebuildStage();
    rebuildButtons();
}

void AIVoiceCaptureView::setErrorMessage(const std::optional<QString> &message)
{
    m_errorMessage = message;
    m_errorLabel->setText(message.value_or(QString()));
    // No message hides the row altogether, and the sheet shrinks by its height.
    m_errorRow->setVisible(message.has_value());
}

void AIVoiceCaptureView::rebuildStage()
{
    auto *section = new QWidget(this);
    // The sheet takes the size its content asks for (its height follows the
    // stage); the content is as wide as the sheet's inside.
    section->setFixedWidth(sheetWidth - 2 * 18);
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The old labels are deleted with the old section below. Stages other than recording leave
    // both pointers null, and updateRecordingView() tests them.
    m_statusLabel = nullptr;
    m_transcriptLabel = nullptr;

    switch (m_stage) {
    case Stage::idle: {
        auto *text = new DSTextLabel(tr("Ready to record. Everything you say is transcribed on this device."),
            DSFont::caption(), DSColor::textSecondary());
        layout->addWidget(makeStatusRow(QStringLiteral("mic.fill"), false, text, section));
        break;
    }
    case Stage::recording: {
        m_statusLabel = new DSTextLabel(QString(), DSFont::caption(), DSColor::textSecondary());
        layout->addWidget(makeStatusRow(QStringLiteral("mic.fill"), true, m_statusLabel, section));
        m_transcriptLabel = new DSTextLabel(QString(), DSFont::body(), DSColor::textPrimary());
        // The recording text changes under the user's hands, so it takes no selection; only the
        // preview's note text can be selected.
        m_transcriptLabel->setTextInteractionFlags(Qt::NoTextInteraction);
        layout->addWidget(transcriptCard(m_transcriptLabel, section));
        break;
    }
    case Stage::review: {
        auto *text = new DSTextLabel(
            tr("Transcribed — save it as is, or structure it with AI."), DSFont::caption(), DSColor::textSecondary());
        layout->addWidget(makeStatusRow(QStringLiteral("checkmark.circle"), false, text, section));
        // Created without a parent: the card takes the label over.
        auto *transcript = new DSTextLabel(m_transcript, DSFont::body(), DSColor::textPrimary());
        transcript->setTextInteractionFlags(Qt::NoTextInteraction);
        layout->addWidget(transcriptCard(transcript, section));
        break;
    }
    case Stage::structuring: {
        auto *row = new QWidget(section);
        // Keeps the sheet from collapsing to one line while the request runs.
        row->setMinimumHeight(120);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        rowLayout->addStretch(1);
        rowLayout->addWidget(new DSActivityIndicator(16, row), 0, Qt::AlignVCenter);
        rowLayout->addWidget(new DSTextLabel(tr("Turning the dictation into a note and tasks…"), DSFont::body(),
                                 DSColor::textSecondary(), row),
            0, Qt::AlignVCenter);
        rowLayout->addStretch(1);
        layout->addWidget(row);
        break;
    }
    case Stage::preview: {
        const BrainDump &dump = *m_dump;
        auto *title = new DSTextLabel(dump.title, DSFont::system(13, QFont::DemiBold), DSColor::textPrimary(), section);
        title->setWordWrap(true);
        layout->addWidget(title);
        auto *markdown = new DSTextLabel(dump.markdown, DSFont::body(), DSColor::textSecondary());
        markdown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        layout->addWidget(new AITextCard(
            markdown, AITextCard::Height::atMost, 150, AITextCard::Scrolling::insideInset, section));
        if (!dump.tasks.isEmpty()) {
            auto *caption = new DSTextLabel(tr("Suggested tasks — confirmed ones are linked to the note:"),
                DSFont::caption(), DSColor::textSecondary(), section);
            caption->setWordWrap(true);
            layout->addWidget(caption);
            QList<AIToggleRow> rows;
            for (const ExtractedTask &task : dump.tasks) {
                std::optional<QString> detail;
                // A task without a readable due date gets no detail line. With one, an English
                // locale shows 5 March as "5 Mar".
                if (const std::optional<QDateTime> due = task.parsedDueDate())
                    detail = QLocale().toString(due->date(), QStringLiteral("d MMM"));
                rows << AIToggleRow { task.id, task.title, detail };
            }
            auto *list = new AIToggleList(rows, section);
            list->setSelectedIDs(m_selectedTaskIDs);
            // Only the button's text is renewed. Rebuilding the stage here would delete the list
            // while it is still emitting this signal.
            connect(list, &AIToggleList::selectedIDsChanged, this, [this](const QSet<QUuid> &ids) {
                m_selectedTaskIDs = ids;
                if (m_prominent && m_dump)
                    m_prominent->setText(saveButtonTitle(!m_dump->tasks.isEmpty(), int(m_selectedTaskIDs.size())));
            });
            layout->addWidget(list);
        }
        break;
    }
    }

    // Swapped in place, so the section stays between the heading and the error row.
    m_layout->replaceWidget(m_stageSection, section);
    // Deleted at once, which holds only as long as no widget inside the section triggers a stage
    // change; those come from the buttons, the keys and the coroutines.
    delete m_stageSection;
    m_stageSection = section;
    // A widget added to a shown sheet would only show on the next turn of
    // the event loop.
    section->show();
    // Fills the new status and transcript labels, which were created empty.
    updateRecordingView();
}

QAbstractButton *AIVoiceCaptureView::addProminentButton(const QString &title)
{
    auto *button = new AICapsuleButton(AICapsuleButton::Style::confirm, title, this);
    button->setToolTip(QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText));
    m_stageButtons->addWidget(button);
    button->show();
    // The button Return presses; at most one exists per stage.
    m_prominent = button;
    return button;
}

void AIVoiceCaptureView::rebuildButtons()
{
    // The button clicked (or the one Return pressed) is what changed the
    // stage: it goes once its click is done.
    while (QLayoutItem *item = m_stageButtons->takeAt(0)) {
        retireWidget(item->widget());
        delete item;
    }
    // The old button is on its way out and must not be reached by Return. Structuring, and review
    // without an AI service, leave this null.
    m_prominent = nullptr;
    switch (m_stage) {
    case Stage::idle:
        connect(addProminentButton(tr("Start Recording")), &QAbstractButton::clicked, this,
            [this] { startRecording(); });
        break;
    case Stage::recording:
        connect(addProminentButton(tr("Done")), &QAbstractButton::clicked, this, [this] {
            // Stopping is asked for only while the recorder really records, whatever the button's
            // state.
            if (m_recorder->phase() == VoiceRecorder::Phase::recording)
                finishRecording();
        });
        break;
    case Stage::review: {
        auto *save = new QPushButton(tr("Save Note"), this);
        save->setAutoDefault(false);
        connect(save, &QPushButton::clicked, this, &AIVoiceCaptureView::saveNote);
        m_stageButtons->addWidget(save);
        save->show();
        // Without a configured service, plain saving is the only choice offered.
        if (m_settings.aiService()) {
            connect(addProminentButton(tr("Make Note + Tasks")), &QAbstractButton::clicked, this,
                &AIVoiceCaptureView::makeNoteAndTasks);
        }
        break;
    }
    case Stage::structuring:
        break;
    case Stage::preview:
        connect(addProminentButton(saveButtonTitle(!m_dump->tasks.isEmpty(), int(m_selectedTaskIDs.size()))),
            &QAbstractButton::clicked, this, &AIVoiceCaptureView::saveNoteWithTasks);
        break;
    }
    // rebuildStage() ran its update before the new Done button existed, so the button's enabled
    // state is set here.
    updateRecordingView();
}

void AIVoiceCaptureView::updateRecordingView()
{
    if (m_stage != Stage::recording)
        return;
    if (m_statusLabel)
        m_statusLabel->setText(recordingStatus());
    if (m_transcriptLabel) {
        const QString transcript = m_recorder->transcript();
        if (transcript.isEmpty()) {
            // The placeholder stands in muted colour until the first words arrive, so the colour
            // has to be set again in both branches.
            m_transcriptLabel->setText(transcriptPlaceholder());
            m_transcriptLabel->setColor(DSColor::textMuted());
        } else {
            m_transcriptLabel->setText(transcript);
            m_transcriptLabel->setColor(DSColor::textPrimary());
        }
    }
    // Done stays disabled while the recorder prepares or finishes, which also keeps Return from
    // acting then.
    if (m_prominent)
        m_prominent->setEnabled(m_recorder->phase() == VoiceRecorder::Phase::recording);
}

} // namespace kelvo
