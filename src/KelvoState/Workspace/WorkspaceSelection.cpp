/*
 * Turns a selection into one line of text and back, and defines when two selections are equal.
 * Decoding cuts the text at its colons, branches on the first piece and then, for lists, notes,
 * files and the week scope, asks the caller's lookups whether the target can still be shown.
 * Encoding asks nothing, so a text written earlier may decode to none later. Equality and hashing
 * look only at the kind and the payload belonging to it, and both treat paths by their composed
 * Unicode form.
 */
#include "KelvoState/Workspace/WorkspaceSelection.h"

#include "PersistenceKit/UuidString.h"

#include <QHashFunctions>
#include <QStringList>

namespace kelvo {

namespace {

// Splits at ":" at most twice, dropping empty pieces (which do not count as
// splits); the third piece is the rest of the text, colons included.
// `firstEnd` receives the position just after the colon that ended the first
// piece, or the text's size when no colon did.
QStringList splitStored(const QString &stored, qsizetype &firstEnd)
{
    QStringList pieces;
    qsizetype start = 0;
    firstEnd = stored.size();
    // The loop ends once two pieces are held, so "tasks:tag:a:b" gives "tasks", "tag" and "a:b",
    // with the last colon kept.
    for (qsizetype i = 0; i < stored.size() && pieces.size() < 2; ++i) {
        if (stored[i] != u':')
            continue;
        // A colon right at `start` closes an empty piece: it moves `start` on but adds nothing, so
        // "::note:X" still begins with "note" and firstEnd is 7.
        if (i > start) {
            pieces.append(stored.mid(start, i - start));
            if (pieces.size() == 1)
                firstEnd = i + 1;
        }
        start = i + 1;
    }
    if (start < stored.size())
        pieces.append(stored.mid(start));
    return pieces;
}

std::optional<TaskScope> smartScope(const QString &word, const WorkspaceSelection::Lookups &lookups)
{
    if (word == u"inbox" || word == u"all")
        return TaskScope::inbox();
    if (word == u"today")
        return TaskScope::today();
    // None here means that the week is switched off, whereas the none at the end means an unknown
    // word.
    if (word == u"week")
        return lookups.showsMyWeek() ? std::optional(TaskScope::week()) : std::nullopt;
    if (word == u"upcoming")
        return TaskScope::upcoming();
    if (word == u"important")
        return TaskScope::important();
    return std::nullopt;
}

// Must name the same words as smartScope: decode calls that function only for words accepted here,
// so one added there alone would never be reached.
bool isSmartWord(const QString &word)
{
    return word == u"inbox" || word == u"all" || word == u"today" || word == u"week" || word == u"upcoming"
        || word == u"important";
}

} // namespace

WorkspaceSelection WorkspaceSelection::tasks(const TaskScope &scope)
{
    // The kind is left at its default, which is already `tasks`.
    WorkspaceSelection selection;
    selection.m_scope = scope;
    return selection;
}

WorkspaceSelection WorkspaceSelection::note(const QUuid &noteID)
{
    WorkspaceSelection selection;
    selection.m_kind = Kind::note;
    selection.m_noteID = noteID;
    return selection;
}

WorkspaceSelection WorkspaceSelection::file(const QString &path)
{
    WorkspaceSelection selection;
    selection.m_kind = Kind::file;
    selection.m_path = path;
    return selection;
}

QString WorkspaceSelection::encoded() const
{
    switch (m_kind) {
    case Kind::note:
        return u"note:" + uuidString(m_noteID);
    case Kind::file:
        return u"file:" + m_path;
    case Kind::tasks:
        break;
    }
    switch (m_scope.kind()) {
    case TaskScope::Kind::inbox:
        return QStringLiteral("tasks:inbox");
    case TaskScope::Kind::today:
        return QStringLiteral("tasks:today");
    case TaskScope::Kind::week:
        return QStringLiteral("tasks:week");
    case TaskScope::Kind::upcoming:
        return QStringLiteral("tasks:upcoming");
    case TaskScope::Kind::important:
        return QStringLiteral("tasks:important");
    case TaskScope::Kind::list:
        return u"tasks:list:" + uuidString(m_scope.listID());
    case TaskScope::Kind::tag:
        // The tag goes in unescaped. It can hold colons because it stands last, where the split
        // leaves the rest of the text whole.
        return u"tasks:tag:" + m_scope.tag();
    }
    // Reached only by a scope kind without a case above, which would then come back as the today
    // scope.
    return QStringLiteral("tasks:today");
}

std::optional<WorkspaceSelection> WorkspaceSelection::decode(const QString &stored, const Lookups &lookups)
{
    qsizetype firstEnd = 0;
    const QStringList pieces = splitStored(stored, firstEnd);
    // Empty text and text made of colons alone both end here, so pieces[0] below exists.
    if (pieces.isEmpty())
        return std::nullopt;
    const QString &head = pieces[0];

    if (head == u"tasks") {
        if (pieces.size() < 2)
            return std::nullopt;
        const QString &word = pieces[1];
        if (isSmartWord(word)) {
            const std::optional<TaskScope> scope = smartScope(word, lookups);
            return scope ? std::optional(tasks(*scope)) : std::nullopt;
        }
        if (word == u"list") {
            // "tasks:list:" has an empty third piece, which the split drops, so it stops here with
            // two pieces.
            if (pieces.size() != 3)
                return std::nullopt;
            const std::optional<QUuid> id = uuidFromString(pieces[2]);
            if (!id || !lookups.listExists(*id))
                return std::nullopt;
            return tasks(TaskScope::list(*id));
        }
        if (word == u"tag") {
            if (pieces.size() != 3)
                return std::nullopt;
            // No lookup is asked about a tag, so one that nothing carries any more still decodes.
            return tasks(TaskScope::tag(pieces[2]));
        }
        return std::nullopt;
    }

    if (head == u"note") {
        // An id followed by further text, as in "note:X:y", makes three pieces and is refused.
        if (pieces.size() != 2)
            return std::nullopt;
        const std::optional<QUuid> id = uuidFromString(pieces[1]);
        if (!id || !lookups.liveNoteExists(*id))
            return std::nullopt;
        return note(*id);
    }

    if (head == u"file") {
        // The path is taken from the raw text, since the pieces would break it at a colon: for
        // "file:/a:b" firstEnd is 5 and the path is "/a:b". A bare "file" leaves firstEnd at the
        // text's size and is refused.
        const QString path = stored.mid(firstEnd);
        if (firstEnd >= stored.size() || path.isEmpty() || !lookups.pathExists(path))
            return std::nullopt;
        return file(path);
    }

    return std::nullopt;
}

bool operator==(const WorkspaceSelection &a, const WorkspaceSelection &b)
{
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case WorkspaceSelection::Kind::tasks:
        return a.m_scope == b.m_scope;
    case WorkspaceSelection::Kind::note:
        return a.m_noteID == b.m_noteID;
    case WorkspaceSelection::Kind::file:
        // Identical texts are settled without normalizing. Otherwise "é" as one code point equals
        // "e" followed by a combining accent.
        return a.m_path == b.m_path
            || a.m_path.normalized(QString::NormalizationForm_C)
            == b.m_path.normalized(QString::NormalizationForm_C);
    }
    return false;
}

// Equal selections must hash alike, so this has to follow operator==: the path is hashed in the
// same normalized form that is compared there. Hashing the raw path would let two equal selections
// land apart in a hash table.
size_t qHash(const WorkspaceSelection &selection, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, int(selection.m_kind));
    switch (selection.m_kind) {
    case WorkspaceSelection::Kind::tasks:
        return combine(seed, selection.m_scope);
    case WorkspaceSelection::Kind::note:
        return combine(seed, selection.m_noteID);
    case WorkspaceSelection::Kind::file:
        return combine(seed, selection.m_path.normalized(QString::NormalizationForm_C));
    }
    return seed;
}

} // namespace kelvo
