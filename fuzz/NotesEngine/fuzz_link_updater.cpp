// Feeds arbitrary Markdown to the link updater of linked folders: the
// rebasing of a moved file's own links and the edits of the files that link
// to a moved item. The first byte picks the folders and the move; the rest is
// the text (for the edits, the text of every file of a small fixed tree).
// Checked: no crash, hang or sanitizer report, and what the edits and the
// user rely on:
// - a rebased text in normal form stays as it is when rebased in place;
// - moving a file and moving it back gives the normal form of its text
//   (every link leads where it led);
// - no rewrite adds or removes a line;
// - every edit rewrites at least one link, and only texts that change.

#include "FuzzCheck.h"
#include "NotesEngine/LinkEdit.h"
#include "NotesEngine/MarkdownLinkUpdater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

using namespace kelvo;
using fuzz::check;

namespace {

// Inside the temporary root: folders a file may move between, and the items
// of the tree the edits walk.
const QStringList &folders()
{
    static const QStringList names { QString(), QStringLiteral("notes"), QStringLiteral("notes/sub"),
        QStringLiteral("My Notes"), QStringLiteral("archive/notes"), QStringLiteral("c%20d"),
        QStringLiteral("\u00FCber") };
    return names;
}

const QStringList &treeFiles()
{
    static const QStringList names { QStringLiteral("a.md"), QStringLiteral("notes/b.md"),
        QStringLiteral("notes/sub/c.md"), QStringLiteral("My Notes/d e.md"), QStringLiteral("archive/notes/f.md"),
        QStringLiteral("c%20d/g.md"), QStringLiteral("\u00FCber/h.md") };
    return names;
}

QString root;

QString inRoot(const QString &relative)
{
    return relative.isEmpty() ? root : root + u'/' + relative;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication<QCoreApplication>(*argv);
    static QTemporaryDir dir;
    root = dir.path();
    for (const QString &file : treeFiles()) {
        QDir().mkpath(QFileInfo(inRoot(file)).path());
        QFile out(inRoot(file));
        if (!out.open(QIODevice::WriteOnly))
            std::abort();
    }
    Q_UNUSED(argc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 16 * 1024)
        return 0;
    const unsigned pick = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    const QStringList &dirs = folders();
    const QString from = inRoot(dirs[(pick & 7) % dirs.size()]);
    const QString to = inRoot(dirs[((pick >> 3) & 7) % dirs.size()]);
    const auto lines = [](const QString &s) { return s.count(u'\n'); };

    const QString normal = MarkdownLinkUpdater::rebaseLinks(text, from, from);
    check(lines(normal) == lines(text), "rebasing changed the lines", text);
    check(MarkdownLinkUpdater::rebaseLinks(normal, from, from) == normal, "the normal form is not stable", text + u"\n---\n" + normal + u"\n---\n" + MarkdownLinkUpdater::rebaseLinks(normal, from, from));
    const QString moved = MarkdownLinkUpdater::rebaseLinks(text, from, to);
    check(lines(moved) == lines(text), "rebasing changed the lines", text);
    const QString back = MarkdownLinkUpdater::rebaseLinks(moved, to, from);
    check(back == normal, "a link leads elsewhere after a move and back", text + u"\n---\n" + moved + u"\n---\n" + back);

    if (pick & 0x40) {
        const QStringList &files = treeFiles();
        const QString oldPath = inRoot(pick & 0x80 ? dirs[(pick & 7) % dirs.size()] : files[(pick & 7) % files.size()]);
        const QString newPath = inRoot(QStringLiteral("moved/") + QFileInfo(oldPath).fileName());
        const QList<LinkEdit> edits = MarkdownLinkUpdater::edits(
            root, oldPath, newPath, [&text](const QString &) -> std::optional<QString> { return text; });
        for (const LinkEdit &edit : edits) {
            check(edit.occurrences >= 1, "an edit without a rewritten link", edit.filePath);
            check(edit.newContent != text, "an edit that changes nothing", edit.filePath);
            check(lines(edit.newContent) == lines(text), "an edit changed the lines", edit.newContent);
        }
    }
    return 0;
}
