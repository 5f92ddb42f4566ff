#pragma once

#include <QCoreApplication>
#include <QString>

namespace kelvo {

// Why a voice capture could not start, with the text the user is shown for
// it (errorDescription()). `platform` carries a failure of the speech or
// audio layer (the model is missing, the decoder or the microphone would not
// start) with that layer's own description.
class VoiceCaptureError
{
    Q_DECLARE_TR_FUNCTIONS(VoiceCaptureError)

public:
    enum class Kind {
        localeNotSupported, // detail: the display name of the current locale
        microphoneDenied,
        audioFormatUnavailable,
        platform, // detail: the platform's description
    };

    static VoiceCaptureError localeNotSupported(const QString &localeName)
    {
        return VoiceCaptureError(Kind::localeNotSupported, localeName);
    }
    static VoiceCaptureError microphoneDenied() { return VoiceCaptureError(Kind::microphoneDenied); }
    static VoiceCaptureError audioFormatUnavailable() { return VoiceCaptureError(Kind::audioFormatUnavailable); }
    static VoiceCaptureError platform(const QString &description)
    {
        return VoiceCaptureError(Kind::platform, description);
    }

    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }

    QString errorDescription() const;

    friend bool operator==(const VoiceCaptureError &, const VoiceCaptureError &) = default;

private:
    explicit VoiceCaptureError(Kind kind, QString detail = {})
        : m_kind(kind)
        , m_detail(std::move(detail))
    { }

    Kind m_kind;
    QString m_detail;
};

} // namespace kelvo
