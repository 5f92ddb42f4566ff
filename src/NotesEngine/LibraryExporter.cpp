/*
 * Walks the notebook tree and turns notebooks into folders and notes into text files, with their
 * assets copied beside them. exportLibrary() hands the top-level notebooks, then the unfiled
 * notes, to one Export, whose record of used names and written assets has to span the whole run. A
 * name is settled before anything is written under it, and a note's assets go out before its text,
 * because the names they receive decide what the links in that text say. A failed write or folder
 * creation is passed straight up and stops the walk.
 */
#include "NotesEngine/LibraryExporter.h"

#include "FileAccessKit/CoordinatedFile.h"
#include "MarkdownEditor/core/CharacterClasses.h"
#include "PersistenceKit/Asset.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/NameCollation.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <sys/stat.h>

namespace kelvo::LibraryExporter {

namespace {

constexpr qsizetype kMaxNameCharacters = 100;
// Leaves room in a 255-byte file name for " 999" and ".md".
constexpr qsizetype kMaxNameBytes = 240;

const QString kAssetsFolder = QStringLiteral("assets");
const QString kUntitled = QStringLiteral("Untitled");

// "/", ":", "\" and the control characters. Format characters (a zero-width
// joiner inside an emoji) stay: replacing them would tear the emoji apart.
bool isReplaced(QChar c)
{
    const char16_t u = c.unicode();
    if (u == u'/' || u == u':' || u == u'\\')
        return true;
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

bool isTaken(const QString &path)
{
    // lstat() does not follow a symbolic link, so a dangling one still counts as taken. Whatever
    // makes the call fail reads as a free name.
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString joined(const QString &folder, const QString &name)
{
    return folder + u'/' + name;
}

class Export
{
public:
    FileStatus notebook(const Notebook &notebook, const QString &parentFolder)
    {
        const QString name = uniqueName(sanitizedName(notebook.name()), parentFolder, QString());
        const QString folder = joined(parentFolder, name);
        if (FileStatus failed = CoordinatedFile::createDirectory(folder))
            return failed;

        QList<const Note *> notes;
        for (const Note *note : notebook.notes()) {
            if (!note->deletedAt())
                notes.append(note);
        }
        // Stable, so notes with equal titles keep the notebook's order, which decides which of
        // them gets the plain name and which a number.
        std::stable_sort(notes.begin(), notes.end(),
            [this](const Note *a, const Note *b) { return m_collator.compare(a->title(), b->title()) < 0; });
        // Notes claim their names before the sub-notebooks do, and both draw on one set of names:
        // with a note and a sub-notebook called "Plan", the note becomes "Plan.md" and the folder
        // "Plan 2", though the two would not clash on disk.
        if (FileStatus failed = this->notes(notes, folder))
            return failed;

        QList<const Notebook *> children(notebook.children().cbegin(), notebook.children().cend());
        sortByName(children);
        for (const Notebook *child : std::as_const(children)) {
            if (FileStatus failed = this->notebook(*child, folder))
                return failed;
        }
        return std::nullopt;
    }

    FileStatus notes(const QList<const Note *> &notes, const QString &folder)
    {
        // Nothing is created for an empty list. The list is taken as it comes, so callers have to
        // leave out deleted notes and settle the order.
        if (notes.isEmpty())
            return std::nullopt;
        if (FileStatus failed = CoordinatedFile::createDirectory(folder))
            return failed;
        for (const Note *note : notes) {
            const QString name = uniqueName(sanitizedName(note->title()), folder, QStringLiteral(".md"));
            QString text = note->content();
            const QString assetsFolder = joined(folder, kAssetsFolder);
            bool assetsFolderMade = false;
            for (const Asset *asset : note->assets()) {
                const std::optional<QByteArray> data = asset->data();
                const std::optional<QString> fileName = asset->diskFileName();
                if (!data || !fileName)
                    continue;
                if (!assetsFolderMade) {
                    if (FileStatus failed = CoordinatedFile::createDirectory(assetsFolder))
                        return failed;
                    assetsFolderMade = true;
                }
                FileResult<QString> written = writeAsset(*data, *fileName, assetsFolder);
                if (!written)
                    return written.error();
                // Compared with filename() and not with the name handed to writeAsset(), so links
                // also change when diskFileName() already differs from the stored name.
                if (written.value() != asset->filename()) {
                    text.replace(u"](" + asset->relativePath() + u')',
                        u"](" + kAssetsFolder + u'/' + written.value() + u')');
                }
            }
            if (FileStatus failed = CoordinatedFile::write(text, joined(folder, name) + u".md"))
                return failed;
        }
        return std::nullopt;
    }

    void sortByName(QList<const Notebook *> &notebooks) const
    {
        std::stable_sort(notebooks.begin(), notebooks.end(), [this](const Notebook *a, const Notebook *b) {
            return m_collator.compare(a->name(), b->name()) < 0;
        });
    }

private:
    // The first of base, "base 2", "base 3", ... that is not "assets", that
    // no item of this export took in `folder` (case ignored) and that names
    // nothing on disk once `suffix` is appended.
    QString uniqueName(const QString &base, const QString &folder, const QString &suffix)
    {
        const QString folderKey = folder.toLower() + u'|';
        for (qint64 n = 1;; ++n) {
            const QString candidate = n == 1 ? base : base + u' ' + QString::number(n);
            const QString lowered = candidate.toLower();
            // Tested without the suffix, so a note called "Assets" becomes "Assets 2.md" just as a
            // notebook becomes "Assets 2". A notebook under the plain name could end up sharing
            // its folder with the asset files.
            if (lowered == kAssetsFolder)
                continue;
            const QString key = folderKey + lowered;
            if (m_usedNames.contains(key) || isTaken(joined(folder, candidate) + suffix))
                continue;
            m_usedNames.insert(key);
            return candidate;
        }
    }

    // Writes an asset into the "assets" folder under its own name, or the
    // next free one when other bytes hold that name; the name used.
    FileResult<QString> writeAsset(const QByteArray &data, const QString &fileName, const QString &folder)
    {
        const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
        // The number goes before the last extension: "photo.png" gives "photo 2.png" and
        // "a.tar.gz" gives "a.tar 2.gz". A dot in first place starts no extension, so ".env" gives
        // ".env 2".
        const qsizetype dot = fileName.lastIndexOf(u'.');
        const QString stem = dot > 0 ? fileName.left(dot) : fileName;
        const QString extension = dot > 0 ? fileName.mid(dot) : QString();
        for (qint64 n = 1;; ++n) {
            const QString candidate = n == 1 ? fileName : stem + u' ' + QString::number(n) + extension;
            const QString path = joined(folder, candidate);
            const QString key = path.toLower();
            // A name this export has already settled is judged by digest alone, without touching
            // the disk: equal bytes need no second copy, other bytes move on to the next number.
            if (const auto written = m_writtenAssets.constFind(key); written != m_writtenAssets.cend()) {
                if (*written == digest)
                    return candidate;
                continue;
            }
            if (isTaken(path)) {
                // Something from before this export: used only when it holds
                // these very bytes, never replaced.
                const FileResult<QByteArray> present = CoordinatedFile::readData(path);
                if (present && present.value() == data) {
                    m_writtenAssets.insert(key, digest);
                    return candidate;
                }
                continue;
            }
            // The name is recorded only once the write has succeeded. The error is unwrapped
            // because this method returns a FileResult, not a FileStatus.
            if (FileStatus failed = CoordinatedFile::writeData(data, path))
                return *failed;
            m_writtenAssets.insert(key, digest);
            return candidate;
        }
    }

    QSet<QString> m_usedNames; // lower-cased folder path, "|", lower-cased name
    QHash<QString, QByteArray> m_writtenAssets; // lower-cased path → SHA-256 of the bytes
    QCollator m_collator = nameCollator();
};

} // namespace

QString sanitizedName(QStringView text)
{
    QString name = text.toString();
    for (QChar &c : name) {
        if (isReplaced(c))
            c = u'-';
    }
    // Trimming comes before the dots are dropped, so that a dot behind leading blanks goes too: "
    // .plan" becomes "plan".
    name = chars::trimmedBlanksAndTabs(name).toString();
    qsizetype dots = 0;
    while (dots < name.size() && name[dots] == u'.')
        ++dots;
    name.remove(0, dots);

    // Whole characters as the user sees them (a letter with its accents, an
    // emoji with its modifiers).
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype end = 0;
    qsizetype characters = 0;
    qsizetype bytes = 0;
    bool cut = false;
    // toNextBoundary() gives -1 past the end, which ends the loop; for an empty name that happens
    // at the first call.
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        const qsizetype size = QStringView(name).sliced(end, next - end).toUtf8().size();
        // Tested before the character is added, so a name of exactly 100 characters can pass
        // whole. The byte limit can strike earlier: of 100 emoji at 4 bytes each, 60 make 240
        // bytes and the 61st would make 244, so the cut falls after 60.
        if (characters == kMaxNameCharacters || bytes + size > kMaxNameBytes) {
            cut = true;
            break;
        }
        ++characters;
        bytes += size;
        end = next;
    }
    if (cut)
        name = chars::trimmedBlanksAndTabs(QStringView(name).first(end)).toString();
    return name.isEmpty() ? kUntitled : name;
}

FileStatus exportLibrary(const ModelContext &context, const QString &destination)
{
    Export exporter;

    FetchDescriptor<Notebook> topLevel;
    topLevel.predicate = [](const Notebook &notebook) { return notebook.parent() == nullptr; };
    const QList<Notebook *> fetched = context.fetch(topLevel);
    QList<const Notebook *> notebooks(fetched.cbegin(), fetched.cend());
    exporter.sortByName(notebooks);
    // Here the notebooks come before the notes, the reverse of the order inside a notebook: next
    // to a top-level notebook "Ideas", a loose note of that title becomes "Ideas 2.md".
    for (const Notebook *notebook : std::as_const(notebooks)) {
        if (FileStatus failed = exporter.notebook(*notebook, destination))
            return failed;
    }

    FetchDescriptor<Note> unfiled;
    // Deleted notes are filtered here because notes() writes whatever it is given.
    unfiled.predicate = [](const Note &note) { return note.notebook() == nullptr && !note.deletedAt(); };
    const QList<Note *> loose = context.fetch(unfiled);
    return exporter.notes(QList<const Note *>(loose.cbegin(), loose.cend()), destination);
}

} // namespace kelvo::LibraryExporter
