/*
 * Holds what the main window presents. Each setter stores through assign() and then emits, so a
 * slot already reads the new value.
 */
#include "KelvoFeatures/AI/AIController.h"

namespace kelvo {

namespace {

template<typename T>
bool assign(T &field, const T &value)
{
    // Results compare by id alone: one with the same id but another targetNoteID counts as
    // unchanged and is not stored.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

AIController::AIController(QObject *parent)
    : QObject(parent)
{ }

AIController::~AIController() = default;

void AIController::setResult(const std::optional<AIResult> &result)
{
    if (assign(m_result, result))
        Q_EMIT resultChanged();
}

void AIController::setVoiceCapturePresented(bool presented)
{
    if (assign(m_voiceCapturePresented, presented))
        Q_EMIT voiceCapturePresentedChanged();
}

void AIController::setAssistantPresented(bool presented)
{
    if (assign(m_assistantPresented, presented))
        Q_EMIT assistantPresentedChanged();
}

void AIController::setError(const std::optional<QString> &error)
{
    if (assign(m_error, error))
        Q_EMIT errorChanged();
}

} // namespace kelvo
