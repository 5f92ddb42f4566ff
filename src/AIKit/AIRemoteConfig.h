#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

namespace kelvo {

// The AI configuration that the maker's service publishes:
//
//   {"version": 5, "models": {"openai": "..."}, "prompts": {"parseTask": "..."}}
//
// "version" is a required integer; "models" (model name by provider raw value)
// and "prompts" (system prompt by prompt-key raw value) are optional objects
// of strings, null counting as absent. Keys inside them are not checked, and
// other top-level keys are ignored. It can name models and prompts, nothing
// else: no host or address of any request comes from it.
struct AIRemoteConfig
{
    qint64 version = 0;
    std::optional<QMap<QString, QString>> models;
    std::optional<QMap<QString, QString>> prompts;

    // None for a document that is not such an object: not JSON, no integer
    // "version", or a value inside "models" or "prompts" that is not a string.
    static std::optional<AIRemoteConfig> fromJson(const QByteArray &document);
    // "version" always, each dictionary only when present.
    QByteArray toJson() const;

    friend bool operator==(const AIRemoteConfig &, const AIRemoteConfig &) = default;
};

} // namespace kelvo
