#pragma once

#include <memory>

namespace kelvo {

class AudioInput;

// The audio input voice capture uses in the running program: the default
// microphone. Builds with tests also read KELVO_VOICE_INPUT_WAV: when it
// names a file, that WAV file plays in real time in place of the microphone
// (for trying voice capture and taking screenshots on a computer without
// one). Shipped builds ignore the variable.
std::unique_ptr<AudioInput> makeSystemAudioInput();

} // namespace kelvo
