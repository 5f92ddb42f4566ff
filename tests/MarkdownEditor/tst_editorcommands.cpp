// The editor's commands, list continuation and slash menu on the editor
// widget: the text and selection before and after each command, one undo
// step per command, and the editor controller with and without an editor.

#include "EditorFixture.h"
#include "MarkdownEditor/core/EditorCommands.h"
#include "MarkdownEditor/view/SlashMenuController.h"

#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace kelvo;
using kelvo::test::Editor;

namespace {

// "- [ ] Title" + a marker comment with a new id; "(ID)" in an expected
// text stands for any new marker id.
const QString kMarker = QStringLiteral(" <!-- kelvo:task:(ID) -->");

using kelvo::test::matchesWithIds;

using Command = std::function<void(EditorController &)>;

} // namespace

// Lets a std::function be stored in a QVariant, which addColumn() and QFETCH need for the command
// column. The macro specialises a Qt template, so it stands outside the unnamed namespace and
// before the first use of the type.
Q_DECLARE_METATYPE(Command)

class TestEditorCommands : public QObject
{
    Q_OBJECT

private:
    // Runs command on text with the given selection and checks the text,
    // the selection, and that one undo brings the text back.
    void check(const QString &text, int anchor, int position, const Command &command, const QString &expected,
        int expectedAnchor, int expectedPosition)
    {
        // The fixture brings its own document, controller and view, so rows do not affect one
        // another. place() takes the position first and the anchor second, the reverse of this
        // function's parameters.
        Editor editor(text);
        editor.place(position, anchor);
        // Loading the text may or may not leave something to undo, so the state before the command
        // is the measure, not a fixed value.
        const bool couldUndo = editor.text()->document()->isUndoAvailable();
        command(editor.controller);
        QVERIFY2(matchesWithIds(editor.shown(), expected), qPrintable(editor.shown()));
        // The widget and the document behind it hold the text separately; a command has to bring
        // both to the same state.
        QCOMPARE(editor.document.text(), editor.shown());
        const QTextCursor cursor = editor.text()->textCursor();
        QCOMPARE(cursor.anchor(), expectedAnchor);
        QCOMPARE(cursor.position(), expectedPosition);
        // A command that changes nothing must not leave an empty undo step behind, or the user's
        // next undo would seem to do nothing.
        if (editor.shown() == text) {
            QCOMPARE(editor.text()->document()->isUndoAvailable(), couldUndo);
        } else {
            // One undo takes the whole command back, and nothing before it.
            editor.text()->undo();
            QCOMPARE(editor.shown(), text);
            QCOMPARE(editor.text()->document()->isUndoAvailable(), couldUndo);
        }
    }

private Q_SLOTS:
    // Points the standard paths at test locations, so a run does not touch the user's own settings
    // and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Positions count UTF-16 units of the full source, hidden markup included. A new marker is 57
    // units long: 6 for the blank and the comment's opening, 11 for the prefix, 36 for the id and
    // 4 for the closing. In the expected text its id is written as "(ID)", so expected carets
    // behind a marker cannot be counted off the literal.
    void commands_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedAnchor");
        QTest::addColumn<int>("expectedPosition");

        // Declared as Command and not auto, because a row's value must have exactly the type of
        // its column; a bare lambda has a type of its own. The heading helper below wraps its
        // lambda for the same reason.
        const Command bold = [](EditorController &c) { c.toggleBold(); };
        const Command italic = [](EditorController &c) { c.toggleItalic(); };
        const auto heading
            = [](int level) { return Command([level](EditorController &c) { c.toggleHeading(level); }); };
        const Command checklist = [](EditorController &c) { c.toggleChecklist(); };
        const Command bullet = [](EditorController &c) { c.toggleBullet(); };
        const Command task = [](EditorController &c) { c.convertLineToTask(); };
        const Command embed
            = [](EditorController &c) { c.insertEmbed(QStringLiteral("alt"), QStringLiteral("path")); };
        // Gives a QString, so that a row can join its text to kMarker with a plus.
        const auto s = [](const char *text) { return QString::fromUtf8(text); };

        QTest::newRow("bold at a caret") << s("abcd") << 2 << 2 << bold << s("ab****cd") << 4 << 4;
        QTest::newRow("italic at a caret") << s("abcd") << 2 << 2 << italic << s("ab**cd") << 3 << 3;
        // "****" alone on a line reads as a rule; the caret still stays inside.
        QTest::newRow("bold on an empty line") << s("a\n\nb") << 2 << 2 << bold << s("a\n****\nb") << 4 << 4;
        QTest::newRow("bold wraps a word") << s("a word b") << 2 << 6 << bold << s("a **word** b") << 4 << 8;
        // The selection covers only the word, so the command has to look at the characters on
        // either side of it to find the markers. In the next row the markers are part of the
        // selection instead.
        QTest::newRow("bold unwraps the word inside")
            << s("**word**") << 2 << 6 << bold << s("word") << 0 << 4;
        QTest::newRow("bold unwraps the marked word")
            << s("**word**") << 0 << 8 << bold << s("word") << 0 << 4;
        // Italic sees one asterisk on each side of the word and removes that pair, which turns
        // bold into italic: the selection 2 to 6 moves to 1 to 5.
        QTest::newRow("italic takes one asterisk of bold")
            << s("**word**") << 2 << 6 << italic << s("*word*") << 1 << 5;
        // Only one character stands before the selection, too few for a bold marker. The look to
        // the left must not run past the start of the text, and the word is wrapped as if it had
        // no marker.
        QTest::newRow("no marker before the text's start")
            << s("*ab**") << 1 << 3 << bold << s("***ab****") << 3 << 5;

        QTest::newRow("heading 2 on heading 1")
            << s("# Notes") << 3 << 3 << heading(2) << s("## Notes") << 8 << 8;
        // Choosing the level a line already has is not a toggle back to body text. The text, the
        // caret and the undo state all stay as they were.
        QTest::newRow("heading 2 again changes nothing")
            << s("## Notes") << 4 << 4 << heading(2) << s("## Notes") << 4 << 4;
        QTest::newRow("body text") << s("### Notes") << 5 << 5 << heading(0) << s("Notes") << 5 << 5;
        // The old prefix is the hash and one blank. The second blank stays as part of the title,
        // which is why two blanks follow the new hashes and the caret ends at 9.
        QTest::newRow("only one blank goes")
            << s("#  Notes") << 2 << 2 << heading(2) << s("##  Notes") << 9 << 9;
        // Markdown knows headings up to six hashes, so these seven are ordinary text and a prefix
        // is put before them. The caret goes to the line's end, 2 + 9 = 11.
        QTest::newRow("seven hashes are no heading")
            << s("####### x") << 0 << 0 << heading(1) << s("# ####### x") << 11 << 11;
        QTest::newRow("hash without blank")
            << s("#Title") << 0 << 0 << heading(3) << s("### #Title") << 10 << 10;
        // A selection over several lines changes only the line where it starts, and collapses to a
        // caret at that line's new end, 5.
        QTest::newRow("heading on the first of three lines")
            << s("one\ntwo\nthree") << 0 << 9 << heading(1) << s("# one\ntwo\nthree") << 5 << 5;

        QTest::newRow("checklist off") << s("- [x] done") << 8 << 8 << checklist << s("done") << 4 << 4;
        QTest::newRow("bullet to checklist")
            << s("- item") << 3 << 3 << checklist << s("- [ ] item") << 10 << 10;
        // An indented item is not recognised as a checklist line, so the prefix goes in front of
        // the indentation: 6 + 12 = 18.
        QTest::newRow("indented item gains a prefix")
            << s("  - [ ] item") << 0 << 0 << checklist << s("- [ ]   - [ ] item") << 18 << 18;
        // Without a blank after the box this is a bullet whose text is "[ ]". The bullet is
        // swapped for a full checklist prefix and the old box remains as text.
        QTest::newRow("box without blank") << s("- [ ]") << 0 << 0 << checklist << s("- [ ] [ ]") << 9 << 9;
        QTest::newRow("checklist on the first of three lines")
            << s("a\nb\nc") << 0 << 5 << checklist << s("- [ ] a\nb\nc") << 7 << 7;

        QTest::newRow("bullet off") << s("- item") << 6 << 6 << bullet << s("item") << 4 << 4;
        QTest::newRow("bullet on") << s("item") << 0 << 0 << bullet << s("- item") << 6 << 6;
        // Only the bullet's two characters go; the box is left behind as text.
        QTest::newRow("bullet off a checklist item")
            << s("- [ ] milk") << 0 << 0 << bullet << s("[ ] milk") << 8 << 8;
        QTest::newRow("bullet on the first of three lines")
            << s("a\nb\nc") << 0 << 5 << bullet << s("- a\nb\nc") << 3 << 3;

        // The indentation is dropped while the tick is kept. The caret stops at 14, the end of the
        // visible title, and not behind the hidden marker.
        QTest::newRow("task from a done indented item")
            << s("  - [x] Buy milk") << 9 << 9 << task << s("- [x] Buy milk") + kMarker << 14 << 14;
        // When another line follows, the caret moves to its start: 14 for the title, 57 for the
        // marker and 1 for the line break make 72.
        QTest::newRow("task from a bullet") << s("- Buy milk\nnext") << 0 << 0 << task
                                            << s("- [ ] Buy milk") + kMarker + s("\nnext") << 72 << 72;
        QTest::newRow("task from a star bullet")
            << s("* Buy milk") << 0 << 0 << task << s("- [ ] Buy milk") + kMarker << 14 << 14;
        QTest::newRow("task from body text")
            << s("   Buy milk  ") << 4 << 4 << task << s("- [ ] Buy milk") + kMarker << 14 << 14;
        QTest::newRow("no task from a blank line") << s("a\n\nb") << 2 << 2 << task << s("a\n\nb") << 2 << 2;
        QTest::newRow("no task from a heading") << s("# Title") << 3 << 3 << task << s("# Title") << 3 << 3;
        QTest::newRow("no task from a numbered item")
            << s("1. one") << 4 << 4 << task << s("1. one") << 4 << 4;

        // The embed gets a line of its own below the caret's line, and that line is closed with a
        // break even at the end of the text. The caret lands behind the break: 4 + 12 + 1 = 17.
        QTest::newRow("embed after the last line")
            << s("abc") << 1 << 1 << embed << s("abc\n![alt](path)\n") << 17 << 17;
        QTest::newRow("embed between lines")
            << s("abc\ndef") << 1 << 1 << embed << s("abc\n![alt](path)\ndef") << 17 << 17;
        // An empty line is filled rather than left standing above the embed.
        QTest::newRow("embed on an empty last line")
            << s("abc\n") << 4 << 4 << embed << s("abc\n![alt](path)\n") << 17 << 17;
    }

    void commands()
    {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(Command, command);
        QFETCH(QString, expected);
        QFETCH(int, expectedAnchor);
        QFETCH(int, expectedPosition);
        // A failed comparison leaves only the helper and not this slot, so nothing that relies on
        // its success may follow the call.
        check(text, anchor, position, command, expected, expectedAnchor, expectedPosition);
    }

    void returnAndEscape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCaret");
        const auto s = [](const char *text) { return QString::fromUtf8(text); };
        const int ret = Qt::Key_Return;
        const int esc = Qt::Key_Escape;

        // The new item starts with an open box even after a ticked one. The caret goes behind the
        // new prefix: 18 + 1 + 6 = 25.
        QTest::newRow("after a done item")
            << s("- [x] bought bread") << 18 << ret << false << s("- [x] bought bread\n- [ ] ") << 25;
        QTest::newRow("splits a bullet") << s("- abcdef") << 5 << ret << false << s("- abc\n- def") << 8;
        QTest::newRow("next number, indented")
            << s("  3. third") << 10 << ret << false << s("  3. third\n  4. ") << 16;
        // The number is read as a value and written without its leading zeros, so 007 is followed
        // by 8.
        QTest::newRow("next number without zeros")
            << s("007. x") << 6 << ret << false << s("007. x\n8. ") << 10;
        // This is the largest signed 64-bit number. Adding one would overflow, so the numbering
        // starts again at 1.
        QTest::newRow("largest number starts again")
            << s("9223372036854775807. x") << 22 << ret << false << s("9223372036854775807. x\n1. ") << 26;
        QTest::newRow("empty bullet is cleared") << s("- ") << 2 << ret << false << s("") << 0;
        QTest::newRow("empty box is cleared") << s("a\n- [ ]") << 7 << ret << false << s("a\n") << 2;
        // The whole line goes, indentation and trailing blanks included, and the line break after
        // it stays. No new line is inserted.
        QTest::newRow("empty number is cleared") << s("  4.  \nb") << 6 << ret << false << s("\nb") << 0;
        // The caret never stands before an item's hidden "- "; at the item's
        // first visible character Return opens an empty item above.
        QTest::newRow("at the item's start") << s("- foo") << 0 << ret << false << s("- \n- foo") << 5;
        QTest::newRow("star bullet is plain") << s("* item") << 6 << ret << false << s("* item\n") << 7;
        QTest::newRow("plus bullet is plain") << s("+ item") << 6 << ret << false << s("+ item\n") << 7;
        QTest::newRow("parenthesis number is plain")
            << s("1) item") << 7 << ret << false << s("1) item\n") << 8;
        QTest::newRow("the same in raw mode") << s("- abc") << 5 << ret << true << s("- abc\n- ") << 8;
        // The new task line gets a marker with an id of its own. The caret stands between its
        // prefix and the marker: 14 + 57 + 1 + 6 = 78.
        QTest::newRow("task line continues") << s("- [ ] Buy milk") + kMarker << 9 << ret << false
                                             << s("- [ ] Buy milk") + kMarker + s("\n- [ ] ") + kMarker << 78;
        QTest::newRow("empty task line is cleared")
            << s("a\n- [ ] ") + kMarker + s("\nb") << 8 << ret << false << s("a\n\nb") << 2;
        // Escape removes a task line only while it has no title; with a title, or in raw mode, the
        // rows below expect the text untouched.
        QTest::newRow("escape on an empty task line")
            << s("- [ ] ") + kMarker << 6 << esc << false << s("") << 0;
        QTest::newRow("escape elsewhere")
            << s("- [ ] Buy") + kMarker << 9 << esc << false << s("- [ ] Buy") + kMarker << 9;
        QTest::newRow("escape in raw mode")
            << s("- [ ] ") + kMarker << 6 << esc << true << s("- [ ] ") + kMarker << 6;
    }

    void returnAndEscape()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(int, key);
        QFETCH(bool, raw);
        QFETCH(QString, expected);
        QFETCH(int, expectedCaret);
        // A fixed id stands in for the marker of a task line already there;
        // in the expected text it is the first "(ID)".
        const QString id = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
        const QString placeholder = QStringLiteral("(ID)");
        QString source = text;
        source.replace(placeholder, id);
        QString expectedText = expected;
        // Only the first placeholder takes the known id, so the comparison proves that the
        // existing marker kept its id, while a second one may match whatever id was created.
        if (text.contains(placeholder))
            expectedText.replace(expectedText.indexOf(placeholder), placeholder.size(), id);
        Editor editor(source);
        // The mode is switched before the caret is placed, because outside raw mode the caret is
        // kept away from hidden markup.
        if (raw)
            editor.controller.toggleRawMarkdown();
        editor.place(caret);
        // A real key event goes through the widget, so the test covers the key handling and not
        // just the command behind it.
        QTest::keyClick(editor.text(), Qt::Key(key));
        QVERIFY2(matchesWithIds(editor.shown(), expectedText), qPrintable(editor.shown()));
        QCOMPARE(editor.caret(), expectedCaret);
    }

    // The first Return uses up the empty item: it clears the prefix and breaks no line. The line
    // is then no longer an item, so the second Return is an ordinary one.
    void secondReturnOnAClearedItemBreaksTheLine()
    {
        Editor editor(QStringLiteral("- one\n- "));
        editor.place(8);
        QTest::keyClick(editor.text(), Qt::Key_Return);
        QCOMPARE(editor.shown(), QStringLiteral("- one\n"));
        QTest::keyClick(editor.text(), Qt::Key_Return);
        QCOMPARE(editor.shown(), QStringLiteral("- one\n\n"));
    }

    void slashMenu_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCaret");
        QTest::newRow("heading 2") << QStringLiteral("heading2") << QString() << QStringLiteral("## ") << 3;
        QTest::newRow("checklist before text")
            << QStringLiteral("checklist") << QStringLiteral("abc") << QStringLiteral("- [ ] abc") << 6;
        QTest::newRow("bold before text")
            << QStringLiteral("bold") << QStringLiteral("abc") << QStringLiteral("****abc") << 2;
        QTest::newRow("italic") << QStringLiteral("italic") << QString() << QStringLiteral("**") << 1;
        QTest::newRow("bold on an empty line")
            << QStringLiteral("bold") << QString() << QStringLiteral("****") << 2;
        QTest::newRow("task") << QStringLiteral("task") << QString() << QStringLiteral("- [ ] ") + kMarker
                              << 6;
    }

    // The slash is typed at position 6, the start of the line after "intro" and its break. The
    // chosen item replaces the slash with its markup and keeps the text behind it, so expected
    // carets are relative to that line.
    void slashMenu()
    {
        QFETCH(QString, item);
        QFETCH(QString, after);
        QFETCH(QString, expected);
        QFETCH(int, expectedCaret);
        Editor editor(QStringLiteral("intro\n") + after);
        // The menu needs a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        SlashMenuController &slash = editor.view.coordinator()->slashMenu();
        QSignalSpy shown(&slash, &SlashMenuController::menuShown);
        editor.place(6);
        QTest::keyClick(editor.text(), Qt::Key_Slash);
        // The menu opens some time after the key event, so the count is awaited instead of
        // compared at once.
        QTRY_COMPARE(shown.size(), 1);
        QMenu *menu = slash.menu();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 8);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Heading 1"));
        QAction *chosen = nullptr;
        // The item is found by the id in its data, which does not depend on the visible label or
        // on the order of the menu.
        for (QAction *action : menu->actions()) {
            if (action->data().toString() == item)
                chosen = action;
        }
        QVERIFY(chosen);
        chosen->trigger();
        QVERIFY2(
            matchesWithIds(editor.shown(), QStringLiteral("intro\n") + expected), qPrintable(editor.shown()));
        QCOMPARE(editor.caret(), 6 + expectedCaret);

        // One undo step takes the markup back to the typed "/".
        editor.text()->undo();
        // Typing the slash and applying the item are separate undo steps, so the slash itself is
        // still there after one undo.
        QCOMPARE(editor.shown(), QStringLiteral("intro\n/") + after);
        if (item == u"task") {
            // A task line chosen and abandoned at once.
            editor.text()->redo();
            editor.place(6 + expectedCaret);
            QTest::keyClick(editor.text(), Qt::Key_Escape);
            QCOMPARE(editor.shown(), QStringLiteral("intro\n"));
        }
    }

    void slashMenuOpensOnlyForALeadingSlash()
    {
        Editor editor(QStringLiteral("abc\n/x"));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        SlashMenuController &slash = editor.view.coordinator()->slashMenu();
        QSignalSpy shown(&slash, &SlashMenuController::menuShown);
        // The menu opens late, so its absence can only be judged after the event loop has run for
        // a while.
        const auto settle = [] { QTest::qWait(20); };

        editor.place(2);
        QTest::keyClick(editor.text(), Qt::Key_Slash); // in the middle of a line
        settle();
        // The first slash made the text one longer, so the leading slash of the second line is now
        // at 5, and 6 is the place right behind it.
        editor.place(6);
        QTest::keyClick(editor.text(), Qt::Key_Slash); // a second "/" after one
        settle();
        editor.place(6); // next to a leading "/", without typing
        settle();
        QCOMPARE(shown.size(), 0);

        // In raw mode even a slash that starts a fresh line opens no menu. Return makes that line
        // first, so the mode is the only thing that differs from the case that works.
        editor.controller.toggleRawMarkdown();
        editor.place(int(editor.shown().size()));
        QTest::keyClick(editor.text(), Qt::Key_Return);
        QTest::keyClick(editor.text(), Qt::Key_Slash);
        settle();
        QCOMPARE(shown.size(), 0);
    }

    void dismissingTheMenuKeepsTheSlash()
    {
        Editor editor(QStringLiteral(""));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        SlashMenuController &slash = editor.view.coordinator()->slashMenu();
        QSignalSpy shown(&slash, &SlashMenuController::menuShown);
        QTest::keyClick(editor.text(), Qt::Key_Slash);
        QTRY_COMPARE(shown.size(), 1);
        slash.menu()->close();
        QCOMPARE(editor.shown(), QStringLiteral("/"));
        // An item applied later finds the "/" gone and does nothing.
        editor.place(0, 1);
        QTest::keyClick(editor.text(), Qt::Key_X);
        slash.applyItem(QStringLiteral("heading1"));
        QCOMPARE(editor.shown(), QStringLiteral("x"));
    }

    void guardedReplacementAndAppend()
    {
        const QString composed = QStringLiteral("caf\u00E9 time");
        Editor editor(composed);
        EditorController &controller = editor.controller;

        QVERIFY(!controller.currentSelection()); // a bare caret
        // A range is a start and a length, not a start and an end: { 0, 4 } covers the word of
        // four units.
        editor.place(4, 0);
        QCOMPARE(controller.currentSelection(), (EditorSelection { QStringLiteral("caf\u00E9"), { 0, 4 } }));

        // "time" does stand at 5, but a range of 9 from there would end at 14 in a text of 9
        // units, so the call is refused.
        QVERIFY(
            !controller.replaceText(QStringLiteral("time"), { 5, 9 }, QStringLiteral("x"))); // past the end
        // The range is valid, but the text in it is not the text the caller expects. The call
        // reports false and leaves the editor alone.
        QVERIFY(!controller.replaceText(QStringLiteral("tame"), { 5, 4 }, QStringLiteral("x")));
        QCOMPARE(editor.shown(), composed);
        // The same word in decomposed form still counts as unchanged.
        QVERIFY(controller.replaceText(QStringLiteral("cafe\u0301"), { 0, 4 }, QStringLiteral("tea")));
        QCOMPARE(editor.shown(), QStringLiteral("tea time"));
        QCOMPARE(editor.document.text(), QStringLiteral("tea time"));
        // One delay is expected in all, after two refused calls and one that changed the text.
        QCOMPARE(editor.scheduler->delays.size(), std::size_t(1));
        editor.text()->undo();
        QCOMPARE(editor.shown(), composed);

        // The text has no final line break, so one is added before the new line and one after it.
        // The next call finds the break in place and adds no second one, which avoids a blank
        // line.
        controller.appendText(QStringLiteral("- [ ] new"));
        QCOMPARE(editor.shown(), composed + QStringLiteral("\n- [ ] new\n"));
        controller.appendText(QStringLiteral("more"));
        QCOMPARE(editor.shown(), composed + QStringLiteral("\n- [ ] new\nmore\n"));
        // Each append is an undo step of its own, so the first one survives.
        editor.text()->undo();
        QCOMPARE(editor.shown(), composed + QStringLiteral("\n- [ ] new\n"));

        // The braces matter: with round brackets the line would declare a function instead of an
        // editor. An empty text gets no break before the first line.
        Editor empty { QString() };
        empty.controller.appendText(QStringLiteral("line"));
        QCOMPARE(empty.shown(), QStringLiteral("line\n"));
    }

    void rawToggleReachesTheEditor()
    {
        Editor editor(QStringLiteral("- [ ] milk\n"));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        QSignalSpy changed(&editor.controller, &EditorController::rawMarkdownChanged);
        // The checklist line has a fragment that draws its box. Raw mode has to drop it, and
        // leaving raw mode has to build it again.
        QVERIFY(editor.layout()->fragment(editor.block(0)));
        editor.controller.toggleRawMarkdown();
        QCOMPARE(changed.size(), 1);
        QVERIFY(editor.view.coordinator()->isRawMode());
        QVERIFY(!editor.layout()->fragment(editor.block(0)));
        editor.controller.toggleRawMarkdown();
        QVERIFY(!editor.view.coordinator()->isRawMode());
        QVERIFY(editor.layout()->fragment(editor.block(0)));
    }

    // Commands on a controller without an editor must return quietly, and those with a result
    // report none or false. The raw flag is the exception: it belongs to the controller, so it
    // flips and signals even now.
    void withoutAnEditorNothingHappens()
    {
        EditorController controller;
        QSignalSpy changed(&controller, &EditorController::rawMarkdownChanged);
        {
            // An editor on screen that this controller is not attached to.
            Editor editor(QStringLiteral("text"));
            controller.toggleBold();
            QCOMPARE(editor.shown(), QStringLiteral("text"));
        }
        controller.toggleBold();
        controller.toggleItalic();
        controller.toggleHeading(1);
        controller.toggleChecklist();
        controller.toggleBullet();
        controller.convertLineToTask();
        controller.insertEmbed(QStringLiteral("a"), QStringLiteral("b"));
        controller.restyle();
        controller.appendText(QStringLiteral("x"));
        QVERIFY(!controller.currentSelection());
        QVERIFY(!controller.replaceText(QString(), { 0, 0 }, QStringLiteral("x")));
        QVERIFY(!controller.hasEditor());
        controller.toggleRawMarkdown();
        QVERIFY(controller.isRawMarkdown());
        QCOMPARE(changed.size(), 1);

        // An editor made later takes the flag over; when it goes, the
        // controller is without an editor again.
        {
            // The document is declared before the view and so is destroyed after it, which keeps
            // the view's pointer valid to the end. The controller outlives both.
            MarkdownDocument document(QStringLiteral("- item"), QUrl(), {});
            MarkdownEditorView view(&document, &controller, nullptr, {});
            QVERIFY(controller.hasEditor());
            // The view was created after the toggle, so it must have read the flag from the
            // controller; no signal could have told it.
            QVERIFY(view.coordinator()->isRawMode());
        }
        // The view's end has to detach it from the controller, or the controller would go on
        // holding a dead editor.
        QVERIFY(!controller.hasEditor());
    }
};

QTEST_MAIN(TestEditorCommands)
#include "tst_editorcommands.moc"
