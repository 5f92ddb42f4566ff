/*
 * Tests how a note's title is derived from its Markdown. The first heading with text wins wherever
 * it stands; without one, the first line that is not blank is used, with a leading list, checkbox
 * or quote marker removed. A text of blanks only gives "Untitled". One table of rows drives a
 * single comparison.
 */
#include "NotesEngine/NoteTitle.h"

#include <QTest>

using namespace kelvo;

class TestNoteTitle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void derive_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("title");
        auto row = [](const char *name, const QString &markdown, const QString &title) {
            QTest::newRow(name) << markdown << title;
        };
        row("empty text", QString(), QStringLiteral("Untitled"));
        row("blank lines only", QStringLiteral("\n  \n\t\n"), QStringLiteral("Untitled"));
        row("heading", QStringLiteral("# Groceries\nmilk"), QStringLiteral("Groceries"));
        row("heading later wins over the first line", QStringLiteral("Shopping\n\n## Groceries\n"),
            QStringLiteral("Groceries"));
        // Position decides, not level: the level three heading comes before the level one heading.
        row("first heading of several", QStringLiteral("text\n### Three\n# One"), QStringLiteral("Three"));
        row("indented heading, trimmed text", QStringLiteral("   ##   Spaced out  \t\n"),
            QStringLiteral("Spaced out"));
        row("no blank after the sign", QStringLiteral("#Title"), QStringLiteral("#Title"));
        // Seven signs are no heading, so the line falls back to itself with its signs kept; six
        // still count.
        row("seven signs", QStringLiteral("####### Deep"), QStringLiteral("####### Deep"));
        row("six signs", QStringLiteral("###### Six"), QStringLiteral("Six"));
        row("heading of signs", QStringLiteral("#   #"), QStringLiteral("#"));
        // The heading has only no-break spaces after its sign, so it gives no text. The fallback
        // takes this first line, trimmed to "#", and not "Body".
        row("empty heading falls back", QStringLiteral("#\u00A0\u00A0\nBody"), QStringLiteral("#"));
        row("open checklist item", QStringLiteral("- [ ] Buy milk"), QStringLiteral("Buy milk"));
        row("ticked checklist item", QStringLiteral("- [x] Done"), QStringLiteral("Done"));
        // Only a blank or a small "x" makes a checkbox; here just the dash and its blank are
        // removed.
        row("capital X is only a list item", QStringLiteral("- [X] Done"), QStringLiteral("[X] Done"));
        row("quote", QStringLiteral("> Quote"), QStringLiteral("Quote"));
        row("quote in a list item", QStringLiteral("- > Nested"), QStringLiteral("Nested"));
        // The list marker is looked for before the quote marker, and each only once. So "- >
        // Nested" loses both, while here the quote goes and the dash stays.
        row("list item in a quote", QStringLiteral("> - Item"), QStringLiteral("- Item"));
        row("lone checkbox", QStringLiteral("- [ ]"), QStringLiteral("[ ]"));
        row("dash and blanks", QStringLiteral("-   \nlater"), QStringLiteral("-"));
        // Removing the whole prefix would leave an empty title, so the box itself is kept.
        row("prefix leaving nothing", QStringLiteral("- [ ]  \t"), QStringLiteral("[ ]"));
        row("quote marker alone", QStringLiteral(">  \u3000"), QStringLiteral(">"));
        row("line breaks end at LF only", QStringLiteral("first\u2028second"),
            QStringLiteral("first\u2028second"));
        row("CRLF line breaks", QStringLiteral("Intro\r\n# Title\r\n"), QStringLiteral("Title"));
        row("CRLF first line", QStringLiteral("- Item\r\nmore\r\n"), QStringLiteral("Item"));
        // U+2028 does not end the line, yet it keeps the line from counting as a heading, so the
        // title is the whole line with its sign.
        row("line terminator ends no heading", QStringLiteral("# A\u2028B\nplain"),
            QStringLiteral("# A\u2028B"));
    }
    void derive()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, title);
        QCOMPARE(NoteTitle::derive(markdown), title);
    }
};

QTEST_GUILESS_MAIN(TestNoteTitle)
#include "tst_notetitle.moc"
