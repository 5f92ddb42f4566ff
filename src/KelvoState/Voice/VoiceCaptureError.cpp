#include "KelvoState/Voice/VoiceCaptureError.h"

namespace kelvo {

QString VoiceCaptureError::errorDescription() const
{
    switch (m_kind) {
    case Kind::localeNotSupported:
        return tr("On-device transcription isn't available for %1 on this device.").arg(m_detail);
    case Kind::microphoneDenied:
        // Linux has no per-application microphone permission; an input that
        // refuses access (a test double, a sandbox portal) still gets the
        // same advice.
        return tr("Kelvo needs microphone access for voice capture. Allow it in Settings → Privacy & Security → "
                  "Microphone.");
    case Kind::audioFormatUnavailable:
        return tr("The microphone audio could not be prepared for transcription.");
    case Kind::platform:
        return m_detail;
    }
    return m_detail;
}

} // namespace kelvo
