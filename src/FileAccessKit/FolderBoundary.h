#pragma once

#include <QString>
#include <optional>

namespace kelvo::FolderBoundary {

// Where a path really leads, so that it can be checked against the linked
// folder it must stay in.
//
// The path must be absolute. Symbolic links and "." and ".." are resolved the
// way the system would when it opens the path. When the path (or some of its
// last components) does not exist yet, the nearest existing folder above it is
// resolved and the missing components are appended as written.
//
// `followFinalLink` decides what a symbolic link at the path itself stands
// for: its target (reading and writing go through it) or the link entry
// (moving and trashing act on the link). A dangling link that would be
// followed gives none: where it leads is not known until something creates
// its target, possibly outside the folder. A relative path gives none too.
std::optional<QString> resolve(const QString &path, bool followFinalLink);

// Whether `path` is `root` or lies below it. Both must be canonical (see
// resolve()); components compare exactly, so "/a/bc" is not inside "/a/b".
bool contains(const QString &root, const QString &path);

} // namespace kelvo::FolderBoundary
