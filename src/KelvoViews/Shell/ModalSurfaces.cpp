#include "KelvoViews/Shell/ModalSurfaces.h"

#include "DesignSystem/DSCentredOpening.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoViews/Shell/ShellViewFactory.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"

#include <QDir>
#include <QFileDialog>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTimer>

namespace kelvo {

namespace {

const QString kFolderType = QStringLiteral("inode/directory");
const QString kImageTypes = QStringLiteral("image/*");

// One filter over the file names of every image type the system knows, in
// lower and upper case (cameras name their files "IMG_0001.JPG").
QString imageNameFilter()
{
    QStringList patterns;
    for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
        if (!type.name().startsWith(QLatin1StringView("image/")))
            continue;
        for (const QString &pattern : type.globPatterns()) {
            for (const QString &variant : { pattern, pattern.toUpper() }) {
                if (!patterns.contains(variant))
                    patterns << variant;
            }
        }
    }
    return ModalSurfaces::tr("Images (%1)").arg(patterns.join(u' '));
}

// Takes the dialog out of its slot before the field is written back, so
// that the change of the field does not close it a second time.
template<typename Dialog>
QPointer<Dialog> release(QPointer<Dialog> &slot)
{
    QPointer<Dialog> dialog = slot;
    slot.clear();
    if (dialog)
        dialog->deleteLater();
    return dialog;
}

// Closes a surface whose field was cleared (or replaced) elsewhere; it
// writes nothing back.
template<typename Dialog>
void dismiss(QPointer<Dialog> &slot, QObject *owner)
{
    if (QPointer<Dialog> dialog = release(slot)) {
        QObject::disconnect(dialog, nullptr, owner, nullptr);
        dialog->reject();
    }
}

} // namespace

ModalSurfaces::ModalSurfaces(WorkspaceState &workspace, ShellViewFactory &views, QWidget *window)
    : QObject(window)
    , m_workspace(workspace)
    , m_ai(*workspace.ai())
    , m_views(views)
    , m_window(window)
{
    connect(&m_workspace, &WorkspaceState::filePickerPresentedChanged, this, &ModalSurfaces::updateFilePicker);
    connect(&m_workspace, &WorkspaceState::pendingDeletionChanged, this, &ModalSurfaces::updateDeletionDialog);
    connect(
        &m_workspace, &WorkspaceState::pendingSourceMoveChanged, this, &ModalSurfaces::updateSourceMoveDialog);
    connect(&m_ai, &AIController::resultChanged, this, &ModalSurfaces::updateResultSheet);
    connect(&m_ai, &AIController::voiceCapturePresentedChanged, this, &ModalSurfaces::updateVoiceCaptureSheet);
    connect(&m_ai, &AIController::assistantPresentedChanged, this, &ModalSurfaces::updateAssistantSheet);
    connect(&m_ai, &AIController::errorChanged, this, &ModalSurfaces::updateAIErrorAlert);
    updateFilePicker();
    updateDeletionDialog();
    updateSourceMoveDialog();
    updateResultSheet();
    updateVoiceCaptureSheet();
    updateAssistantSheet();
    updateAIErrorAlert();
}

ModalSurfaces::~ModalSurfaces() = default;

void ModalSurfaces::updateFilePicker()
{
    if (!m_workspace.isFilePickerPresented()) {
        dismiss(m_filePicker, this);
        return;
    }
    if (m_filePicker)
        return;
    auto *dialog = new QFileDialog(m_window);
    const std::optional<WorkspaceState::FilePickerRequest> &request = m_workspace.filePickerRequest();
    // Never the program's working folder, which means nothing to the user.
    dialog->setDirectory(request && !request->directory.isEmpty() ? request->directory : QDir::homePath());
    DSCentredOpening::attach(dialog);
    const QStringList types = request ? request->contentTypes : QStringList();
    if (types.contains(kFolderType)) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
        if (types == QStringList { kImageTypes })
            dialog->setNameFilter(imageNameFilter());
        else if (!types.isEmpty())
            dialog->setMimeTypeFilters(types);
    }
    // fileSelected, not urlSelected: Qt's own dialog emits only the former,
    // the desktop's both (a picked file is always a local one).
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        const QUrl url = QUrl::fromLocalFile(file);
        // The request as it is now: it may have changed while the dialog was open.
        if (const std::optional<WorkspaceState::FilePickerRequest> &request = m_workspace.filePickerRequest();
            request && request->onPick)
            request->onPick(url);
    });
    connect(dialog, &QDialog::finished, this, [this] {
        release(m_filePicker);
        if (m_filePickerFocus) {
            m_filePickerFocus->restore();
            m_filePickerFocus.reset();
        }
        m_workspace.setFilePickerPresented(false);
    });
    m_filePicker = dialog;
    m_filePickerFocus.emplace(m_window);
    dialog->open();
}

void ModalSurfaces::updateDeletionDialog()
{
    const std::optional<WorkspaceState::PendingDeletion> &pending = m_workspace.pendingDeletion();
    if (!pending) {
        dismiss(m_deletionDialog, this);
        return;
    }
    // The dialog opens with its texts, so that its window is mapped at the
    // size they need; a new pending value while the dialog is up is shown
    // in its place.
    const bool opening = !m_deletionDialog;
    if (opening) {
        auto *dialog = new DSAlert(m_window);
        QPushButton *confirm = dialog->addButton(QString(), DSAlert::Role::destructive);
        confirm->setObjectName(QStringLiteral("confirm"));
        dialog->addCancelButton();
        connect(dialog, &QDialog::finished, this, [this, dialog, confirm] {
            const bool confirmed = dialog->clickedButton() == confirm;
            release(m_deletionDialog);
            if (confirmed)
                m_workspace.confirmPendingDeletion();
            m_workspace.setPendingDeletion(std::nullopt);
        });
        m_deletionDialog = dialog;
    }
    m_deletionDialog->setTitle(pending->title());
    m_deletionDialog->setMessage(pending->message());
    QString button = std::visit(
        [](auto *record) {
            using R = std::remove_pointer_t<decltype(record)>;
            if constexpr (std::is_same_v<R, TodoTask>)
                return tr("Delete Task");
            else if constexpr (std::is_same_v<R, TaskList>)
                return tr("Delete List");
            else if constexpr (std::is_same_v<R, Note>)
                return tr("Delete Note");
            else
                return tr("Delete Notebook and Notes");
        },
        pending->target());
    QPushButton *confirm = m_deletionDialog->findChild<QPushButton *>(QStringLiteral("confirm"));
    confirm->setText(button);
    confirm->setAccessibleName(button);
    if (opening)
        m_deletionDialog->open();
}

void ModalSurfaces::updateSourceMoveDialog()
{
    const std::optional<WorkspaceState::PendingSourceMove> &pending = m_workspace.pendingSourceMove();
    if (!pending) {
        dismiss(m_sourceMoveDialog, this);
        return;
    }
    const bool opening = !m_sourceMoveDialog;
    if (opening) {
        auto *dialog = new DSAlert(m_window);
        QPushButton *confirm = dialog->addButton(tr("Move Task"), DSAlert::Role::action);
        dialog->addCancelButton();
        connect(dialog, &QDialog::finished, this, [this, dialog, confirm] {
            const bool confirmed = dialog->clickedButton() == confirm;
            release(m_sourceMoveDialog);
            if (confirmed)
                m_workspace.taskCommands().confirmPendingSourceMove();
            m_workspace.setPendingSourceMove(std::nullopt);
        });
        m_sourceMoveDialog = dialog;
    }
    m_sourceMoveDialog->setTitle(WorkspaceState::pendingSourceMoveTitle(*pending));
    m_sourceMoveDialog->setMessage(WorkspaceState::pendingSourceMoveMessage(*pending));
    if (opening)
        m_sourceMoveDialog->open();
}

void ModalSurfaces::updateSheet(QPointer<DSSheet> &slot, bool wanted, const std::function<QWidget *()> &makeContent,
    const std::function<void()> &clearField)
{
    if (!wanted) {
        dismiss(slot, this);
        return;
    }
    if (slot)
        return;
    QWidget *content = makeContent();
    if (!content)
        return;
    auto *sheet = new DSSheet(content, m_window);
    connect(sheet, &QDialog::finished, this, [&slot, clearField] {
        release(slot);
        clearField();
    });
    slot = sheet;
    sheet->open();
}

void ModalSurfaces::updateResultSheet()
{
    const std::optional<AIController::AIResult> &result = m_ai.result();
    // One sheet per result: another result replaces the sheet.
    if (m_resultSheet && (!result || m_resultSheet->property("resultID").toUuid() != result->id))
        dismiss(m_resultSheet, this);
    updateSheet(
        m_resultSheet, result.has_value(), [this, &result] { return m_views.makeAIResultSheet(*result, nullptr); },
        [this] { m_ai.setResult(std::nullopt); });
    if (m_resultSheet && result)
        m_resultSheet->setProperty("resultID", result->id);
}

void ModalSurfaces::updateVoiceCaptureSheet()
{
    updateSheet(
        m_voiceCaptureSheet, m_ai.isVoiceCapturePresented(),
        [this] {
            return m_views.makeVoiceCaptureSheet(
                [ai = QPointer<AIController>(&m_ai)] {
                    if (ai)
                        ai->setVoiceCapturePresented(false);
                },
                nullptr);
        },
        [this] { m_ai.setVoiceCapturePresented(false); });
}

void ModalSurfaces::updateAssistantSheet()
{
    updateSheet(
        m_assistantSheet, m_ai.isAssistantPresented(), [this] { return m_views.makeAssistantSheet(nullptr); },
        // Closed by the window, the conversation ends as with the sheet's
        // own "Close".
        [this] { m_ai.closeAssistant(); });
}

void ModalSurfaces::updateAIErrorAlert()
{
    const std::optional<QString> &error = m_ai.error();
    if (!error) {
        dismiss(m_aiErrorAlert, this);
        return;
    }
    const bool opening = !m_aiErrorAlert;
    if (opening) {
        // The failure answers something the user asked for: an ordinary alert
        // that takes the keyboard (Return and Escape are OK), over the window
        // the request came from: the AI sheet that is open, else the main
        // window.
        QWidget *over = m_window;
        for (DSSheet *sheet : { m_assistantSheet.data(), m_voiceCaptureSheet.data(), m_resultSheet.data() }) {
            if (sheet && sheet->isVisible()) {
                over = sheet;
                break;
            }
        }
        auto *alert = new DSAlert(tr("AI action failed"), QString(), over);
        alert->addButton(tr("OK"), DSAlert::Role::cancel);
        connect(alert, &QDialog::finished, this, [this] {
            release(m_aiErrorAlert);
            m_ai.setError(std::nullopt);
        });
        // Gone with its sheet before it was answered: it opens again over
        // what is there then.
        connect(alert, &QObject::destroyed, this, [this] {
            QTimer::singleShot(0, this, [this] {
                if (!m_aiErrorAlert && m_ai.error())
                    updateAIErrorAlert();
            });
        });
        m_aiErrorAlert = alert;
    }
    m_aiErrorAlert->setMessage(*error);
    if (opening)
        m_aiErrorAlert->open();
}

} // namespace kelvo
