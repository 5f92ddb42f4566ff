#pragma once

#include <QAudioFormat>
#include <QByteArray>

namespace kelvo {

// A run of interleaved PCM frames in one format. A value: cheap to copy
// (QByteArray shares its data) and safe to hand between threads.
struct AudioBuffer
{
    QAudioFormat format;
    QByteArray data;

    qint64 frameCount() const
    {
        const int bytes = format.bytesPerFrame();
        return bytes > 0 ? data.size() / bytes : 0;
    }
};

} // namespace kelvo
