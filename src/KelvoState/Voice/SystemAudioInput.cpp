/*
 * Chooses the audio input at each call: with KELVO_TEST_AUDIO_INPUT set, a non-empty variable
 * selects the WAV file; otherwise the microphone is used.
 */
#include "KelvoState/Voice/SystemAudioInput.h"

#include "KelvoState/Voice/MicrophoneInput.h"
#include "KelvoState/Voice/WavFileInput.h"

#include <QString>
#include <QtGlobal>

namespace kelvo {

std::unique_ptr<AudioInput> makeSystemAudioInput()
{
#if KELVO_TEST_AUDIO_INPUT
    const QString wav = qEnvironmentVariable("KELVO_VOICE_INPUT_WAV");
    if (!wav.isEmpty())
        return std::make_unique<WavFileInput>(wav, WavFileInput::Pacing::realTime);
#endif
    return std::make_unique<MicrophoneInput>();
}

} // namespace kelvo
