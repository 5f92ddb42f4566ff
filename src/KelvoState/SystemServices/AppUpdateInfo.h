#pragma once

#include "KelvoState/SystemServices/SemanticVersion.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace kelvo {

// The release that the maker's app-version endpoint names, decoded strictly
// from its JSON object:
//   {"version": "2.1.0", "build": 45, "dmgURL": "https://…", "sha256": …,
//    "minOSVersion": "12", "releaseNotes": "…", "publishedAt": "…"}
// version, build and dmgURL are required; the other keys may be missing or
// null; unknown keys are ignored.
struct AppUpdateInfo
{
    // The release's version text as the service wrote it.
    QString version;
    qint64 build = 0;
    // Where the release can be downloaded; the program only opens it in the
    // browser.
    QUrl dmgURL;
    // Kept, not checked: the program downloads nothing itself.
    std::optional<QString> sha256;
    // The lowest distribution release the release runs on.
    std::optional<QString> minOSVersion;
    std::optional<QString> releaseNotes;
    std::optional<QString> publishedAt;

    friend bool operator==(const AppUpdateInfo &, const AppUpdateInfo &) = default;

    // None unless the body is one JSON object with the three required keys
    // of the right types (build an integer, dmgURL a text that reads as a
    // URL) and every optional key absent, null or a text.
    static std::optional<AppUpdateInfo> decode(const QByteArray &json);

    // Whether the program can judge the record at all: its version reads as
    // a version, its download address is https, and its minimum system
    // version, when it has one, reads as a version.
    bool isReadable() const;

    // Whether to offer the release: an https download address, a version
    // strictly newer than `currentVersion` (both must read as versions), not
    // the text `skippedVersion` (when one is given), and a system at least at
    // the minimum version (when the record names one).
    bool isApplicable(const QString &currentVersion, const std::optional<QString> &skippedVersion,
        const SemanticVersion &osVersion) const;
};

} // namespace kelvo
