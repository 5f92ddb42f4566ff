#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kelvo {

class Note;
class TodoTask;

// How the My Day briefing finds the note a task relates to.
namespace MyDayBriefing {

// The text folded for matching: canonical decomposition without combining
// marks, then case-folded ("Ďalší KROK" → "dalsi krok").
QString fold(const QString &text);

// The notes' contents folded, parallel to `notes`. Main thread only.
QStringList foldedNoteTexts(const QList<Note *> &notes);

// The task's linked note when it is among `candidates`; else, when the task's
// title without its tags, folded and trimmed, has at least five characters,
// the first candidate whose folded text contains it; else null. `folded` is
// parallel to `candidates`.
Note *briefingNote(const TodoTask &task, const QList<Note *> &candidates, const QStringList &folded);

} // namespace MyDayBriefing

} // namespace kelvo
