/*
 * Checks that relative links keep their targets when files move. edits() takes the root, the old
 * and new path and a reader function, and returns the new text for each file to change; the tests
 * call it without moving anything on disk. rebaseLinks() covers the other direction, where a text
 * goes to another folder and its targets stay behind. Expected texts are written out whole, so a
 * change outside a link target fails too. One test writes the edits back to disk and goes through
 * several moves in a row, with the Markdown parser as a second opinion.
 */
#include "FileAccessKit/CoordinatedFile.h"
#include "FolderFixture.h"
#include "MarkdownEditor/core/MarkdownSyntaxTree.h"
#include "NotesEngine/MarkdownLinkUpdater.h"

#include <QTest>

using namespace kelvo;
using kelvo::test::FolderFixture;

using Texts = QMap<QString, QString>;

namespace {

// The reader that the tests hand to edits(). An empty optional means that the file could not be
// read, which is different from an empty text.
std::optional<QString> readFile(const QString &path)
{
    auto result = CoordinatedFile::read(path);
    return result ? std::optional(result->text) : std::nullopt;
}

// The edits as "file (count): new text" lines, paths relative to the root.
QStringList described(const QList<LinkEdit> &edits, const FolderFixture &folder)
{
    QStringList lines;
    // The order of the edits is kept, so the expected lists check it as well. Each arg() searches
    // the result of the one before for place markers, so the text, which may hold percent signs,
    // goes in last.
    for (const LinkEdit &edit : edits)
        lines.append(QStringLiteral("%1 (%2): %3")
                         .arg(QDir(folder.root()).relativeFilePath(edit.filePath))
                         .arg(edit.occurrences)
                         .arg(edit.newContent));
    return lines;
}

// The targets the Markdown parser finds in a text.
QStringList parsedTargets(const QString &text)
{
    const MarkdownSyntaxTree tree(text);
    QStringList targets;
    for (const int node : tree.linkNodes())
        targets.append(tree.url(node));
    return targets;
}

} // namespace

class TestMarkdownLinkUpdater : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The map gives each file its text, and a key may also be a folder or a link in the notation
    // of FolderFixture. The paths "from" and "to" are relative to the root, and the place moved to
    // need not exist.
    void edits_data()
    {
        QTest::addColumn<Texts>("files");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected");

        // The link in plan.md to itself needs no edit: from archive/plan.md the target "plan.md"
        // is still right.
        QTest::newRow("file into another folder")
            << Texts { { "index.md", "See [Plan](notes/plan.md)." }, { "notes/today.md", "[p](plan.md)" },
                   { "notes/plan.md", "Myself: [me](plan.md)" }, { "archive/", "" } }
            << QStringLiteral("notes/plan.md") << QStringLiteral("archive/plan.md")
            << QStringList { "index.md (1): See [Plan](archive/plan.md).",
                   "notes/today.md (1): [p](../archive/plan.md)" };
        // The target is written in its shortest form, so "./pic.png" loses its "./". The bare
        // mention of pic.png is text and stays.
        QTest::newRow("two links in one file, an image and a mention")
            << Texts { { "index.md", "[a](pic.png) plain pic.png ![b](./pic.png)\n" }, { "pic.png", "" } }
            << QStringLiteral("pic.png") << QStringLiteral("assets/pic.png")
            << QStringList { "index.md (2): [a](assets/pic.png) plain pic.png ![b](assets/pic.png)\n" };
        // A target is decoded before it is compared with the moved path, and escaped again when it
        // is written.
        QTest::newRow("percent escape for a blank")
            << Texts { { "index.md", "[a](my%20plan.md)" }, { "my plan.md", "" } }
            << QStringLiteral("my plan.md") << QStringLiteral("done/my plan.md")
            << QStringList { "index.md (1): [a](done/my%20plan.md)" };
        // Parentheses are escaped even where they balance, so that they cannot end the link
        // target.
        QTest::newRow("new folder name holds a blank and parentheses")
            << Texts { { "index.md", "[p](plan.md)" }, { "plan.md", "" } } << QStringLiteral("plan.md")
            << QStringLiteral("Old stuff (2024)/plan.md")
            << QStringList { "index.md (1): [p](Old%20stuff%20%282024%29/plan.md)" };
        // The percent sign starts no valid escape here and is taken for itself. It is written as
        // %25, so that the new target decodes to the same name.
        QTest::newRow("ill-formed escape read as written")
            << Texts { { "index.md", "[x](100%.md)" }, { "100%.md", "" } } << QStringLiteral("100%.md")
            << QStringLiteral("done/100%.md") << QStringList { "index.md (1): [x](done/100%25.md)" };
        // Files named "mailto:x" and "#top" exist on purpose. The links are thus left alone
        // because of how they read, not for want of a file that matches.
        QTest::newRow("anchors, absolute paths, URLs and mailto left alone") << Texts {
            { "index.md", "[a](#top) [c](scheme://mailto:x) [d](mailto:x) [t](mailto:x \"Title\")" },
            { "mailto:x", "" }, { "#top", "" }
        } << QStringLiteral("mailto:x") << QStringLiteral("sub/mailto:x") << QStringList();
        QTest::newRow("any scheme is an address, in capitals too")
            << Texts { { "index.md", "[e](MAILTO:x) [t](tel:x)" }, { "MAILTO:x", "" }, { "tel:x", "" } }
            << QStringLiteral("MAILTO:x") << QStringLiteral("sub/MAILTO:x") << QStringList();
        // A colon in the first folder name would make "tel:" a scheme and the link an address, so
        // it is written as %3A.
        QTest::newRow("new place that would read as a scheme")
            << Texts { { "index.md", "[p](plan.md)" }, { "plan.md", "" } } << QStringLiteral("plan.md")
            << QStringLiteral("tel:+49/plan.md") << QStringList { "index.md (1): [p](tel%3A+49/plan.md)" };
        // Written plainly, "#" would start a fragment and "?" a query, and the link would name
        // another file. The real fragment "#part" is carried over behind the new path.
        QTest::newRow("escaped # and ? in names stay escaped")
            << Texts { { "index.md", "[c](c%23d%3F.md) [s](c%23d%3F.md#part)" }, { "c#d?.md", "" } }
            << QStringLiteral("c#d?.md") << QStringLiteral("a/c#d?.md")
            << QStringList { "index.md (2): [c](a/c%23d%3F.md) [s](a/c%23d%3F.md#part)" };
        // Three of the four links change. A backslash before a letter is no escape in Markdown, so
        // the last one names a file with a backslash in it and not plan.md.
        QTest::newRow("query, fragment, angle brackets and escapes read")
            << Texts { { "index.md", "[q](plan.md?v=2) [f](plan.md#top) [b](<plan.md>) [e](pl\\an.md)" },
                   { "plan.md", "" } }
            << QStringLiteral("plan.md") << QStringLiteral("b/plan.md")
            << QStringList { "index.md (3): [q](b/plan.md?v=2) [f](b/plan.md#top) [b](<b/plan.md>) "
                             "[e](pl\\an.md)" };
        // One link of index.md counts; the others stand in a code span, a fenced block, an
        // indented block, an HTML block and an attribute. In code.md the fence is never closed and
        // runs to the end of the file, so that file has no edit.
        QTest::newRow("code and raw HTML hold no links")
            << Texts { { "index.md",
                           "`[s](plan.md)` [p](plan.md)\n\n```\n[f](plan.md)\n```\n\n    [i](plan.md)\n\n"
                           "<div>\n[h](plan.md)\n</div>\n\n<a title=\"[t](plan.md)\">x</a>\n" },
                   { "code.md", "~~~\n[f](plan.md)\n" }, { "plan.md", "" } }
            << QStringLiteral("plan.md") << QStringLiteral("b/plan.md")
            << QStringList { "index.md (1): `[s](plan.md)` [p](b/plan.md)\n\n```\n[f](plan.md)\n```\n\n"
                             "    [i](plan.md)\n\n<div>\n[h](plan.md)\n</div>\n\n<a title=\"[t](plan.md)\">x</a>\n" };
        QTest::newRow("link with a title never changes")
            << Texts { { "index.md", "[t](plan.md \"The plan\")" }, { "plan.md", "" } }
            << QStringLiteral("plan.md") << QStringLiteral("b/plan.md") << QStringList();
        QTest::newRow("letter case counts")
            << Texts { { "index.md", "[p](Plan.md)" }, { "plan.md", "" } } << QStringLiteral("plan.md")
            << QStringLiteral("b/plan.md") << QStringList();
        // Both spellings of the folder change, and the slash at the end is not kept. A link to a
        // file inside the folder stays as it is.
        QTest::newRow("folder: links to it, not into it")
            << Texts { { "index.md", "[n](notes) [n2](notes/) [p](notes/plan.md)" }, { "notes/plan.md", "" } }
            << QStringLiteral("notes") << QStringLiteral("archive/notes")
            << QStringList { "index.md (2): [n](archive/notes) [n2](archive/notes) [p](notes/plan.md)" };
        // Unlike the scanner's tree, this walk enters asset folders, since Markdown files there
        // may hold links too.
        QTest::newRow("asset folders walked, hidden ones not")
            << Texts { { "assets/readme.md", "[p](../plan.MD)" }, { ".hidden/x.md", "[p](../plan.MD)" },
                   { "plan.MD", "" }, { "UPPER.MD", "[p](plan.MD)" } }
            << QStringLiteral("plan.MD") << QStringLiteral("b/plan.MD")
            << QStringList { "UPPER.MD (1): [p](b/plan.MD)", "assets/readme.md (1): [p](../b/plan.MD)" };
        // Following alias.md would give a second edit for the same text, and following "linked"
        // would lead round in circles.
        QTest::newRow("symbolic links not walked")
            << Texts { { "index.md", "[p](plan.md)" }, { "plan.md", "" }, { "alias.md -> index.md", "" },
                   { "linked -> .", "" } }
            << QStringLiteral("plan.md") << QStringLiteral("b/plan.md")
            << QStringList { QStringLiteral("index.md (1): [p](b/plan.md)") };
        // A file inside the moved folder gets links that hold from its new place, while its edit
        // still names the old path. From archive/notes/a.md the folder itself is "."; from
        // archive/notes/sub/b.md it is "..". The count for b.md is 2 although its second link
        // already read "..".
        QTest::newRow("files inside a moved folder link to it from its new place")
            << Texts { { "index.md", "[n](notes)" }, { "notes/a.md", "[self](../notes)" },
                   { "notes/sub/b.md", "[up](../../notes) [n](..)" }, { "archive/", "" } }
            << QStringLiteral("notes") << QStringLiteral("archive/notes")
            << QStringList { "index.md (1): [n](archive/notes)", "notes/a.md (1): [self](.)",
                   "notes/sub/b.md (2): [up](..) [n](..)" };
        // Here the one link in b.md comes out as it was, and a file whose text would not change
        // gets no edit.
        QTest::newRow("a link that reads the same from the new place is no edit")
            << Texts { { "index.md", "[n](notes)" }, { "notes/sub/b.md", "[up](..)" }, { "archive/", "" } }
            << QStringLiteral("notes") << QStringLiteral("archive/notes")
            << QStringList { "index.md (1): [n](archive/notes)" };
        // The folder b takes the path of a, where index.md lies, so the link leads to its own
        // folder.
        QTest::newRow("same folder after the move is \".\"")
            << Texts { { "a/index.md", "[up](../b)" }, { "b/", "" } } << QStringLiteral("b")
            << QStringLiteral("a") << QStringList { QStringLiteral("a/index.md (1): [up](.)") };
    }
    void edits()
    {
        QFETCH(Texts, files);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        FolderFixture folder;
        folder.add(files.keys(), files);
        const QList<LinkEdit> edits
            = MarkdownLinkUpdater::edits(folder.root(), folder.path(from), folder.path(to), readFile);
        QCOMPARE(described(edits, folder), expected);
        for (const LinkEdit &edit : edits) {
            // An edit without a changed link would be pointless, so the count is at least one. The
            // path serves as the id, which works as long as a file has one edit at most.
            QVERIFY(edit.occurrences >= 1);
            QCOMPARE(edit.id(), edit.filePath);
        }
    }

    void unreadableFilesAreSkipped()
    {
        FolderFixture folder;
        folder.add({ "a.md", "b.md", "plan.md" }, { { "a.md", "[p](plan.md)" }, { "b.md", "[p](plan.md)" } });
        // The reader fails for a.md alone. That must not end the walk, so b.md still gets its
        // edit.
        const auto edits = MarkdownLinkUpdater::edits(folder.root(), folder.path("plan.md"),
            folder.path("x/plan.md"), [&](const QString &path) -> std::optional<QString> {
                return path.endsWith(QLatin1String("a.md")) ? std::nullopt : readFile(path);
            });
        QCOMPARE(described(edits, folder), QStringList { "b.md (1): [p](x/plan.md)" });
        // A root that does not exist gives no edits and no error.
        QVERIFY(MarkdownLinkUpdater::edits(
            folder.path("missing"), folder.path("plan.md"), folder.path("x.md"), readFile)
                    .isEmpty());
    }

    // A link written by a move is read back by the Markdown parser as a link
    // to the new place, and found again by the next move.
    void rewrittenTargetsStayLinks()
    {
        FolderFixture folder;
        folder.add({ "index.md", "plan.md" }, { { "index.md", "[p](plan.md)" } });
        // The places bring in blanks, parentheses, a tab, angle brackets, a backslash, backticks,
        // "#", "?" and colons. The list ends where it starts, so the last text must equal the
        // first.
        const QStringList places { "plan.md", "Old stuff/plan (v2).md", "tab\there/<plan>.md",
            "back\\slash/`x`.md", "c#d?.md", "mailto:x/tel:1.md", "plan.md" };
        // Seven places make six moves. Just index.md is rewritten on disk; plan.md stays where it
        // was, as edits() compares paths and does not need the target to be there.
        for (qsizetype i = 0; i + 1 < places.size(); ++i) {
            const auto edits = MarkdownLinkUpdater::edits(
                folder.root(), folder.path(places[i]), folder.path(places[i + 1]), readFile);
            QCOMPARE(edits.size(), 1);
            const QString text = edits[0].newContent;
            const QStringList targets = parsedTargets(text);
            QCOMPARE(targets.size(), 1);
            // index.md lies in the root, so its decoded target is the new place itself.
            QCOMPARE(QUrl::fromPercentEncoding(targets[0].toUtf8()), places[i + 1]);
            // The text has to be on disk before the next round, which reads index.md again and
            // looks for the link just written. An empty result means that the write succeeded.
            QVERIFY(!CoordinatedFile::write(text, edits[0].filePath));
        }
        QCOMPARE(folder.text("index.md"), QStringLiteral("[p](plan.md)"));
    }

    // Each text goes from /notes/a to /notes/b. These folders are mere names here, as no fixture
    // makes them, so the results come from the text and the two paths.
    void rebaseLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sibling") << QStringLiteral("[y](y.md)") << QStringLiteral("[y](../a/y.md)");
        // The drawing does not come along with the text, so the link points back into the old
        // folder.
        QTest::newRow("assets stay behind")
            << QStringLiteral("![](assets/drawing.png)") << QStringLiteral("![](../a/assets/drawing.png)");
        QTest::newRow("dot segment") << QStringLiteral("[z](./z.md)") << QStringLiteral("[z](../a/z.md)");
        QTest::newRow("into the new folder")
            << QStringLiteral("[w](../b/w.md)") << QStringLiteral("[w](w.md)");
        QTest::newRow("the new folder itself")
            << QStringLiteral("[here](../b)") << QStringLiteral("[here](.)");
        // Escapes are not copied but decoded and written again where needed: the blank gets its
        // %20 back, while the accented letter stays plain.
        QTest::newRow("escapes decoded and written anew")
            << QStringLiteral("[s](my%20notes.md) [t](caf%C3%A9.md)")
            << QStringLiteral("[s](../a/my%20notes.md) [t](../a/café.md)");
        // The bytes EF BB BF are U+FEFF in UTF-8. At the start of a decoded name they must stay a
        // character and not be dropped as a byte order mark.
        QTest::newRow("U+FEFF first and characters beyond the BMP beside escapes")
            << QStringLiteral("[b](%EF%BB%BFy.md) [c](\uFEFF%28.md) [e](%20\U0001F600.md)")
            << QStringLiteral("[b](../a/\uFEFFy.md) [c](../a/\uFEFF%28.md) [e](../a/%20\U0001F600.md)");
        // The parentheses in "a(b.md" do not balance, so Markdown sees no link there and the text
        // stays.
        QTest::newRow("parentheses: balanced or escaped in a target, unbalanced no link")
            << QStringLiteral("[r](Report%20(1).md) [n](a((b)c).md) [e](x\\(.md) [u](a(b.md)")
            << QStringLiteral(
                   "[r](../a/Report%20%281%29.md) [n](../a/a%28%28b%29c%29.md) [e](../a/x%28.md) [u](a(b.md)");
        // In "x(?)" the name holds the opening parenthesis and the query the closing one. Once the
        // name's is written as %28, the other would end the link too early, so it becomes %29. The
        // query "v=(2)" balances by itself and is kept as written.
        QTest::newRow("a query that closes a parenthesis of the name")
            << QStringLiteral("[q](x(?)) [k](y(1)?v=(2))")
            << QStringLiteral("[q](../a/x%28?%29) [k](../a/y%281%29?v=(2))");
        // A line that starts with three backticks opens a fence unless another backtick follows.
        // Writing the target's backtick as %60 would remove that one and turn the line into a
        // fence.
        QTest::newRow("left alone: a new target would open a code fence")
            << QStringLiteral("```[](`)\n") << QStringLiteral("```[](`)\n");
        // The code span opened on the first line ends at the three backticks of the second.
        // Escaping the last backtick would make the second line a fence, so the span would lose
        // its end and the link inside it would come alive.
        QTest::newRow("left alone: a new target would open a code fence and free a link a code span hid")
            << QStringLiteral("```[h](%zz)`\n```[h](`)") << QStringLiteral("```[h](%zz)`\n```[h](`)");
        // The first brackets open three parentheses and close two, so they form no link. The inner
        // link has the path "(" and the fragment "#)", whose parenthesis is escaped because its
        // partner is.
        QTest::newRow("a link after brackets that open no link")
            << QStringLiteral("[]([]((#))") << QStringLiteral("[]([](../a/%28#%29)");
        QTest::newRow("left alone")
            << QStringLiteral(
                   "[t](#top) [u](https://x.org/a) [m](mailto:a@b.c) [r](/etc/x.md) [q](y.md \"T\")")
            << QStringLiteral(
                   "[t](#top) [u](https://x.org/a) [m](mailto:a@b.c) [r](/etc/x.md) [q](y.md \"T\")");
        QTest::newRow("escaped # and ? stay escaped")
            << QStringLiteral("[c](c%23d.md) [q](why%3F.md)")
            << QStringLiteral("[c](../a/c%23d.md) [q](../a/why%3F.md)");
        // Just the path is decoded and rewritten. Query and fragment are copied as they stand,
        // "%20" included.
        QTest::newRow("query and fragment kept as written")
            << QStringLiteral("[s](y.md#part) [v](y.md?v=2#x) [w](y%20z.md#a%20b)")
            << QStringLiteral("[s](../a/y.md#part) [v](../a/y.md?v=2#x) [w](../a/y%20z.md#a%20b)");
        // Markdown drops the backslash before "_", so the new target has none. In "c\#d.md" the
        // "#" still starts a fragment, and that part keeps its backslash as written.
        QTest::newRow("angle brackets and backslash escapes")
            << QStringLiteral("[p](<y.md>) [u](a\\_b.md) [h](c\\#d.md)")
            << QStringLiteral("[p](<../a/y.md>) [u](../a/a_b.md) [h](../a/c\\#d.md)");
        // A scheme may hold digits, "+", "-" and "." after its first letter, in either case, and
        // may stand in angle brackets.
        QTest::newRow("addresses with any scheme")
            << QStringLiteral("[t](tel:+4912345) [x](x-app+v1.2:open) [e](MAILTO:x) [<](<tel:1>)")
            << QStringLiteral("[t](tel:+4912345) [x](x-app+v1.2:open) [e](MAILTO:x) [<](<tel:1>)");
        QTest::newRow("code and raw HTML untouched")
            << QStringLiteral("Use `[y](y.md)` for [y](y.md).\n\n```md\n[y](y.md)\n```\n\n\t[y](y.md)\n\n"
                              "> ~~~\n> [y](y.md)\n> ~~~\n\n<!-- [y](y.md) -->\n")
            << QStringLiteral("Use `[y](y.md)` for [y](../a/y.md).\n\n```md\n[y](y.md)\n```\n\n\t[y](y.md)\n\n"
                              "> ~~~\n> [y](y.md)\n> ~~~\n\n<!-- [y](y.md) -->\n");
        // Line ends must come back as they were, and a fence has to be recognised with a carriage
        // return behind it.
        QTest::newRow("line breaks of either kind")
            << QStringLiteral("```\r\n[y](y.md)\r\n```\r\n[y](y.md)\r\n")
            << QStringLiteral("```\r\n[y](y.md)\r\n```\r\n[y](../a/y.md)\r\n");
        QTest::newRow("several lines")
            << QStringLiteral("# T\n\n- [one](1.md)\n- [two](sub/2.md)\n")
            << QStringLiteral("# T\n\n- [one](../a/1.md)\n- [two](../a/sub/2.md)\n");
    }
    void rebaseLinks()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(
            MarkdownLinkUpdater::rebaseLinks(text, QStringLiteral("/notes/a"), QStringLiteral("/notes/b")),
            expected);
    }
};

QTEST_GUILESS_MAIN(TestMarkdownLinkUpdater)
#include "tst_markdownlinkupdater.moc"
