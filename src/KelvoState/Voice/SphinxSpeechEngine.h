#pragma once

#include "KelvoState/Voice/SpeechEngine.h"

#include <QString>
#include <memory>

namespace kelvo {

class SphinxDecoderCache;

// The on-device recogniser over pocketsphinx. It transcribes the one locale
// its model is for (American English with the Debian model) from 16 kHz mono
// 16-bit audio. An analyzer decodes on a thread of its own: while the
// recogniser hears speech, its running hypothesis is a volatile result; a
// pause ends the utterance with a final result, and so does the end of the
// input.
//
// The model is never downloaded: it comes with the system's package. When
// its files are missing, installationRequest() hands out an installation
// that fails with a description naming the package.
//
// Loading the model takes a second or two; the engine keeps one loaded
// decoder for the next capture. Main thread only, like its interface.
class SphinxSpeechEngine final : public SpeechEngine
{
public:
    struct Model
    {
        QString locale; // "en-US"
        QString acousticModel; // folder
        QString languageModel; // file
        QString dictionary; // file
        QString package; // the system package that installs it
    };
    // The Debian package's American English model.
    static Model systemModel();

    explicit SphinxSpeechEngine(Model model = systemModel());
    ~SphinxSpeechEngine() override;

    // True when every file of the model is there.
    bool isModelInstalled() const;

    QCoro::Task<QStringList> supportedLocales() override;
    QCoro::Task<InstallationRequest> installationRequest(QString locale) override;
    QCoro::Task<std::optional<QAudioFormat>> bestAudioFormat(QString locale) override;
    std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const QString &locale) override;

private:
    Model m_model;
    std::shared_ptr<SphinxDecoderCache> m_decoders;
};

} // namespace kelvo
