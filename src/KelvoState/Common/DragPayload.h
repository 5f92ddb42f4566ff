#pragma once

#include <QString>
#include <QUuid>
#include <optional>

class QMimeData;

namespace kelvo {

// The one drag-and-drop format of the program: every drag carries one text.
//   "group:" + UUID          a list group
//   "list:" + UUID           a task list
//   "notebook:" + UUID       a notebook
//   "linkedfolder:" + UUID   a linked folder
//   UUID                     a task or a note
//   absolute path            a Markdown file inside a linked folder
// UUIDs are written in upper case with hyphens; prefixes are matched exactly
// (case-sensitive) and nothing separates them from the UUID.
//
// Our own drags carry the text twice: as text/plain, for other programs, and
// under an application-private type. Only a drop that carries the private
// type (with the same text) may move or reorder records; plain text dragged
// in from another program is judged as text from outside.
namespace DragPayload {

inline const QString mimeType = QStringLiteral("application/x-kelvo-drag-payload");

inline const QString groupPrefix = QStringLiteral("group:");
inline const QString listPrefix = QStringLiteral("list:");
inline const QString notebookPrefix = QStringLiteral("notebook:");
inline const QString linkedFolderPrefix = QStringLiteral("linkedfolder:");

QString group(const QUuid &id);
QString list(const QUuid &id);
QString notebook(const QUuid &id);
QString linkedFolder(const QUuid &id);
// A task or a note: the bare UUID.
QString record(const QUuid &id);

// What arrived in a drop: its first text, and whether it came from this program.
struct Drop
{
    QString text;
    bool fromThisProgram = false;
};

// New mime data for a drag of `payload` from this program (the caller owns it).
QMimeData *mimeData(const QString &payload);
// The drop's text, unchanged (no trimming); none when it carries no text.
std::optional<Drop> read(const QMimeData *data);

// The rest of `text` after `prefix`, when it starts with it exactly.
std::optional<QString> afterPrefix(const QString &text, const QString &prefix);

} // namespace DragPayload

} // namespace kelvo
