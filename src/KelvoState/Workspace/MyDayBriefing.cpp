/*
 * Pairs a task with a note, by its link first and by its title second. Titles and note texts go
 * through the same folding, so accents and case don't hinder a match; the texts are folded once up
 * front and can serve many tasks.
 */
#include "KelvoState/Workspace/MyDayBriefing.h"

#include "AIKit/AITextLimits.h"
#include "KelvoState/Common/Tags.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/TodoTask.h"

namespace kelvo::MyDayBriefing {

namespace {

// The shortest title, in user-perceived characters, that is looked for in
// note texts: shorter ones match too much by chance.
constexpr qsizetype minimumTitleLength = 5;

} // namespace

QString fold(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        char32_t codePoint = decomposed.at(i).unicode();
        qsizetype units = 1;
        // A surrogate pair is judged as one code point, since half a pair has no mark category of
        // its own.
        if (QChar::isHighSurrogate(codePoint) && i + 1 < decomposed.size()
            && decomposed.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1));
            units = 2;
        }
        if (QChar::category(codePoint) != QChar::Mark_NonSpacing)
            folded.append(decomposed.mid(i, units));
        // The loop adds the other step, so a pair advances by two.
        i += units - 1;
    }
    return folded.toCaseFolded();
}

QStringList foldedNoteTexts(const QList<Note *> &notes)
{
    QStringList texts;
    texts.reserve(notes.size());
    for (const Note *note : notes)
        texts.append(fold(note->content()));
    return texts;
}

Note *briefingNote(const TodoTask &task, const QList<Note *> &candidates, const QStringList &folded)
{
    // A link to a note outside the candidates is not final: the title search still runs.
    if (const std::optional<QUuid> linked = task.noteID()) {
        for (Note *note : candidates) {
            if (note->id() == *linked)
                return note;
        }
    }
    QString title = task.title();
    title.remove(tagExpression());
    const QString wanted = fold(title).trimmed();
    // Counted after tags and outer spaces are gone: "Call" with a long tag still has four
    // characters and finds nothing.
    if (AITextLimits::characterCount(wanted) < minimumTitleLength)
        return nullptr;
    for (qsizetype i = 0; i < candidates.size() && i < folded.size(); ++i) {
        if (folded.at(i).contains(wanted))
            return candidates.at(i);
    }
    return nullptr;
}

} // namespace kelvo::MyDayBriefing
