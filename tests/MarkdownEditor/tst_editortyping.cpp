// Typing into the editor widget as a user does, through real key events and
// clicks, next to hidden markup: task lines, list items, headings, quotes,
// links and bold text, with Home, End, the arrows, Backspace, Delete and
// Shift+Return. Each row gives the text with its caret ("‸"), the keys, and
// the exact text and caret expected. Whatever the keys, the text only ever
// gets "\n" as a line break, and every task line the text holds is still
// found by the task scanner.

#include "EditorFixture.h"
#include "MarkdownEditor/core/MarkdownTaskScanner.h"
#include "MarkdownEditor/view/SlashMenuController.h"

#include <QMenu>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>

using namespace kelvo;
using kelvo::test::Editor;

namespace {

const QChar kCaret(0x2038);
const QString kId = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
const QString kOtherId = QStringLiteral("12345678-ABCD-4EF0-9123-456789ABCDEF");

// "(ID)" and "(ID2)" in a row stand for fixed marker ids, "(NEW)" in an
// expected text for the id of a task line made while typing.
QString withIds(QString text)
{
    text.replace(QStringLiteral("(ID)"), kId);
    text.replace(QStringLiteral("(ID2)"), kOtherId);
    return text;
}

QString marker(const char *id = "(ID)")
{
    return QStringLiteral(" <!-- kelvo:task:") + QLatin1StringView(id) + QStringLiteral(" -->");
}

struct Keys
{
    QStringList tokens;
};

Keys keys(const QString &sequence)
{
    // "{Name}" is a key or action, anything else is typed as it stands.
    Keys result;
    static const QRegularExpression token(QStringLiteral("\\{[^}]+\\}|[^{]+"));
    for (auto it = token.globalMatch(sequence); it.hasNext();)
        result.tokens << it.next().captured();
    return result;
}

} // namespace

Q_DECLARE_METATYPE(Keys)

class TestEditorTyping : public QObject
{
    Q_OBJECT

private:
    void press(Editor &editor, const QString &token)
    {
        struct Key
        {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        };
        static const QHash<QString, Key> named {
            { QStringLiteral("{Home}"), { Qt::Key_Home, Qt::NoModifier } },
            { QStringLiteral("{End}"), { Qt::Key_End, Qt::NoModifier } },
            { QStringLiteral("{S-Home}"), { Qt::Key_Home, Qt::ShiftModifier } },
            { QStringLiteral("{S-End}"), { Qt::Key_End, Qt::ShiftModifier } },
            { QStringLiteral("{Left}"), { Qt::Key_Left, Qt::NoModifier } },
            { QStringLiteral("{Right}"), { Qt::Key_Right, Qt::NoModifier } },
            { QStringLiteral("{Up}"), { Qt::Key_Up, Qt::NoModifier } },
            { QStringLiteral("{Down}"), { Qt::Key_Down, Qt::NoModifier } },
            { QStringLiteral("{C-Left}"), { Qt::Key_Left, Qt::ControlModifier } },
            { QStringLiteral("{C-Right}"), { Qt::Key_Right, Qt::ControlModifier } },
            { QStringLiteral("{BS}"), { Qt::Key_Backspace, Qt::NoModifier } },
            { QStringLiteral("{S-BS}"), { Qt::Key_Backspace, Qt::ShiftModifier } },
            { QStringLiteral("{Del}"), { Qt::Key_Delete, Qt::NoModifier } },
            { QStringLiteral("{C-BS}"), { Qt::Key_Backspace, Qt::ControlModifier } },
            { QStringLiteral("{C-Del}"), { Qt::Key_Delete, Qt::ControlModifier } },
            { QStringLiteral("{Ret}"), { Qt::Key_Return, Qt::NoModifier } },
            { QStringLiteral("{S-Ret}"), { Qt::Key_Return, Qt::ShiftModifier } },
            { QStringLiteral("{S-Enter}"), { Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier } },
        };
        if (const auto found = named.constFind(token); found != named.constEnd()) {
            QTest::keyClick(editor.text(), found->key, found->modifiers);
            return;
        }
        if (token == u"{ClickLineStart}" || token == u"{ClickLineEnd}") {
            // Left of the caret line's text (in its indent), or on its last
            // visible character.
            const QTextBlock block = editor.text()->textCursor().block();
            const QRectF box = editor.layout()->blockBox(block);
            const QTextLine line = block.layout()->lineAt(block.layout()->lineCount() - 1);
            const qreal x = token == u"{ClickLineStart}" ? 2 : line.x() + line.naturalTextWidth() - 1;
            editor.click(QPointF(x, box.top() + line.y() + line.height() / 2));
            return;
        }
        if (token == u"{/Task}") {
            // "/" at a line's start and "Task" from the menu it opens.
            SlashMenuController &slash = editor.view.coordinator()->slashMenu();
            QTest::keyClick(editor.text(), Qt::Key_Slash);
            QTRY_VERIFY(slash.menu());
            for (QAction *action : slash.menu()->actions()) {
                if (action->data().toString() == u"task")
                    action->trigger();
            }
            slash.menu()->close();
            return;
        }
        QVERIFY2(!token.startsWith(u'{'), qPrintable(token));
        QTest::keyClicks(editor.text(), token);
    }

    // Every marker comment in the text stands on a task line that the
    // scanner reads, and the fixed ids keep their titles' lines.
    static void checkTaskLines(const QString &text)
    {
        const QList<MarkdownTaskScanner::Marker> markers = MarkdownTaskScanner::scan(text);
        QCOMPARE(markers.size(), text.count(QStringLiteral("<!-- kelvo:task:")));
        for (const QString &id : { kId, kOtherId }) {
            const bool written = text.contains(id);
            const bool found = std::any_of(
                markers.begin(), markers.end(), [&](const auto &marker) { return marker.id == id; });
            QCOMPARE(found, written);
        }
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void typing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("raw");
        const auto s = [](const char *text) { return QString::fromUtf8(text); };
        const QString m = marker();
        const QString m2 = marker("(ID2)");
        const QString fresh = marker("(NEW)");
        const auto row = [](const char *name, const QString &text, const char *sequence,
                             const QString &expected, bool raw = false) {
            QTest::newRow(name) << text << keys(QString::fromUtf8(sequence)) << expected << raw;
        };

        // A blank typed at the end of a task title stays in the title.
        row("blank and word at a title's end", s("- [ ] Call Anna‸") + m, " today",
            s("- [ ] Call Anna today‸") + m);
        row("two words on a new task line", s("- [ ] Call Anna‸") + m, "{Ret}Call mom",
            s("- [ ] Call Anna") + m + s("\n- [ ] Call mom‸") + fresh);
        row("two words on a task line from the menu", s("intro\n‸"), "{/Task}Call mom",
            s("intro\n- [ ] Call mom‸") + fresh);
        row("blanks stay where they are typed", s("- [ ] Buy‸") + m, "  ", s("- [ ] Buy  ‸") + m);

        // Shift+Return writes "\n" and continues no list; a task line is
        // never split.
        row("shift+return in a bullet", s("- one‸"), "{S-Ret}two", s("- one\ntwo‸"));
        row("shift+enter in a checklist", s("- [ ] milk‸"), "{S-Enter}", s("- [ ] milk\n‸"));
        row("shift+return splits a paragraph", s("ab‸cd"), "{S-Ret}", s("ab\n‸cd"));
        row("shift+return in a task title", s("- [ ] Call‸ Anna") + m, "{S-Ret}x",
            s("- [ ] Call Anna") + m + s("\nx‸"));
        row("shift+return in raw mode", s("- one‸"), "{S-Ret}", s("- one\n‸"), true);

        // Home, End and clicks keep the caret in the line's visible text.
        row("home on a bullet", s("- Second‸ item"), "{Home}X", s("- X‸Second item"));
        row("home twice on a bullet", s("- Second‸ item"), "{Home}{Home}X", s("- X‸Second item"));
        row("home on a heading", s("## Lists‸"), "{Home}My ", s("## My ‸Lists"));
        row("home on a quote", s("> > deep‸"), "{Home}X", s("> > X‸deep"));
        row("home on a checklist item", s("- [ ] milk‸"), "{Home}oat ", s("- [ ] oat ‸milk"));
        row("home on a task line", s("- [ ] Call Anna‸") + m, "{Home}Re: ", s("- [ ] Re: ‸Call Anna") + m);
        row("end on a task line", s("- [ ] Call‸ Anna") + m, "{End} today", s("- [ ] Call Anna today‸") + m);
        row("shift+end selects the visible title", s("- [ ] Call ‸Anna") + m, "{S-End}Bob",
            s("- [ ] Call Bob‸") + m);
        row("shift+home selects the visible text", s("- one two‸"), "{S-Home}x", s("- x‸"));
        row("click left of a bullet's text", s("- item‸"), "{ClickLineStart}X", s("- X‸item"));
        row("click at a task title's end", s("- [ ] ‸Call Anna") + m, "{ClickLineEnd}!",
            s("- [ ] Call Anna!‸") + m);
        row("up into a bullet's indent", s("- one\nx‸"), "{Up}Y", s("- Y‸one\nx"));
        row("home in raw mode", s("- item‸"), "{Home}X", s("X‸- item"), true);

        // Left and right pass the hidden edges of a line like a line break.
        row("left from an item's start", s("first\n- ‸second"), "{Left}X", s("firstX‸\n- second"));
        row("left from a task title's start", s("a\n- [ ] ‸Call") + m, "{Left}X", s("aX‸\n- [ ] Call") + m);
        row("right from a task title's end", s("- [ ] Call‸") + m + s("\nnext"), "{Right}X",
            s("- [ ] Call") + m + s("\nX‸next"));
        row("left onto a task title's end", s("- [ ] Call") + m + s("\n‸next"), "{Left}X",
            s("- [ ] CallX‸") + m + s("\nnext"));
        row("right onto the next item", s("one‸\n- two"), "{Right}X", s("one\n- X‸two"));
        row("word right to a task title's end", s("- [ ] Call ‸Anna") + m + s("\nnext"), "{C-Right}X",
            s("- [ ] Call AnnaX‸") + m + s("\nnext"));
        row("word right off a task title", s("- [ ] Call Anna‸") + m + s("\nnext"), "{C-Right}X",
            s("- [ ] Call Anna") + m + s("\nX‸next"));

        // Backspace and Delete next to hidden markup remove what shows.
        row("backspace after a link", s("see [docs](https://example.com/x)‸ now"), "{BS}",
            s("see [doc‸](https://example.com/x) now"));
        row("backspace after a link's only letter", s("[d](https://example.com/x)‸"), "{BS}",
            s("[‸](https://example.com/x)"));
        row("backspace at a task title's end", s("- [ ] Buy‸") + m, "{BS}", s("- [ ] Bu‸") + m);
        row("shift+backspace after a link", s("[docs](https://example.com/x)‸"), "{S-BS}",
            s("[doc‸](https://example.com/x)"));
        row("backspace empties a title, then the line goes", s("a\n- [ ] B‸") + m + s("\nc"), "{BS}{BS}",
            s("a\n‸c"));
        row("backspace at a task title's start", s("intro\n- [ ] ‸Buy") + m, "{BS}",
            s("intro\n- [ ] ‸Buy") + m);
        row("backspace at a title's start after an empty line", s("intro\n\n- [ ] ‸Buy") + m, "{BS}",
            s("intro\n- [ ] ‸Buy") + m);
        row("backspace joins a paragraph to a title", s("- [ ] Buy") + m + s("\n‸milk"), "{BS}",
            s("- [ ] Buy‸milk") + m);
        row("backspace on an empty line after a task", s("- [ ] Buy") + m + s("\n‸\nx"), "{BS}",
            s("- [ ] Buy‸") + m + s("\nx"));
        row("backspace below a task leaves a numbered item", s("- [ ] Buy") + m + s("\n‸1. milk"), "{BS}",
            s("- [ ] Buy") + m + s("\n‸1. milk"));
        row("backspace after a hidden list marker", s("- ‸item"), "{BS}", s("‸item"));
        row("backspace after a hidden heading marker", s("## ‸Head"), "{BS}", s("‸Head"));
        row("backspace after a hidden closing delimiter", s("**bold**‸ x"), "{BS}", s("**bold‸ x"));
        row("delete at a task title's end joins a paragraph", s("- [ ] Buy‸") + m + s("\nmilk"), "{Del}",
            s("- [ ] Buy‸milk") + m);
        row("delete at a task title's end removes an empty line", s("- [ ] Buy‸") + m + s("\n\nnext"),
            "{Del}", s("- [ ] Buy‸") + m + s("\nnext"));
        row("delete between two task lines", s("- [ ] A‸") + m + s("\n- [ ] B") + m2, "{Del}{Del}",
            s("- [ ] A‸") + m + s("\n- [ ] B") + m2);
        row("delete at the end of the last task line", s("- [ ] Buy‸") + m, "{Del}{Del}{Del}",
            s("- [ ] Buy‸") + m);
        row("delete before a task line", s("intro‸\n- [ ] Buy") + m, "{Del}", s("intro‸\n- [ ] Buy") + m);
        row("delete an empty line before a task line", s("‸\n- [ ] Buy") + m, "{Del}", s("- [ ] ‸Buy") + m);
        row("delete before a hidden closing delimiter", s("**bold‸** x"), "{Del}", s("**bold‸**x"));
        row("delete before a link", s("see ‸[docs](https://example.com/x)"), "{Del}",
            s("see ‸[ocs](https://example.com/x)"));
        row("ctrl+delete at a task title's end", s("- [ ] Call‸") + m, "{C-Del}", s("- [ ] Call‸") + m);
        row("ctrl+backspace at a task title's start", s("x\n- [ ] ‸Call") + m, "{C-BS}",
            s("x\n- [ ] ‸Call") + m);
        row("ctrl+backspace in a task title", s("- [ ] Call Anna‸") + m, "{C-BS}", s("- [ ] Call ‸") + m);

        // Backspace takes one character where the text shows its source:
        // the line after a setext heading, a code fence holding the caret
        // (at the very end of the text too), a fence that opens a list item.
        row("backspace on the line after a setext heading", s("Foo\n---\nbar‸\nbaz"), "Z{BS}{BS}",
            s("Foo\n---\nba‸\nbaz"));
        row("backspace after a setext heading at the end", s("Foo\n---\nbar‸"), "Z{BS}{BS}", s("Foo\n---\nba‸"));
        row("backspace between setext headings", s("---\nFoo\n---\nBar‸\n---\nBaz"), "{BS}",
            s("---\nFoo\n---\nBa‸\n---\nBaz"));
        row("backspace at the end of a closing fence", s("```js\ncode\n```‸"), "{BS}", s("```js\ncode\n``‸"));
        row("typing after a closing fence", s("```js\ncode\n```‸"), "x{BS}{BS}", s("```js\ncode\n``‸"));
        row("backspace on a fence that opens a list item", s("- ```js‸\n  x\n  ```"), "{BS}",
            s("- ```j‸\n  x\n  ```"));
        row("backspace at the end of a list item's closing fence", s("- ```js\n  x\n  ```‸"), "{BS}",
            s("- ```js\n  x\n  ``‸"));

        // Typing at the inner edge of inline markup stays inside it.
        row("typing at a bold word's end", s("a **bold‸** b"), "er", s("a **bolder‸** b"));
        row("typing after a link", s("see [docs](https://example.com/x)‸"), "!",
            s("see [docs](https://example.com/x)!‸"));
    }

    void typing()
    {
        QFETCH(QString, text);
        QFETCH(Keys, keys);
        QFETCH(QString, expected);
        QFETCH(bool, raw);
        text = withIds(text);
        const int caret = int(text.indexOf(kCaret));
        QVERIFY(caret >= 0);
        text.remove(caret, 1);
        Editor editor(text);
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        if (raw)
            editor.controller.toggleRawMarkdown();
        editor.place(caret);
        QCOMPARE(editor.caret(), caret);
        for (const QString &token : keys.tokens) {
            press(editor, token);
            if (QTest::currentTestFailed())
                return;
        }

        // The text with its caret, new marker ids matched by their form.
        const QString shown = editor.shown();
        QString withCaret = shown;
        withCaret.insert(editor.caret(), kCaret);
        QVERIFY2(test::matchesWithIds(withCaret, withIds(expected), QStringLiteral("(NEW)")),
            qPrintable(withCaret));
        QCOMPARE(editor.document.text(), shown);
        QVERIFY(!shown.contains(QChar::LineSeparator));
        checkTaskLines(shown);
    }

    void openedNoteTypesAfterTheHiddenPrefix()
    {
        Editor editor(QStringLiteral("## Lists\n- item"));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        QCOMPARE(editor.caret(), 3);
        QTest::keyClicks(editor.text(), QStringLiteral("My "));
        QCOMPARE(editor.shown(), QStringLiteral("## My Lists\n- item"));
    }

    void textFromOutsideKeepsTheCaretInTheVisibleText()
    {
        Editor editor(QStringLiteral("plain"));
        editor.place(0);
        editor.document.setText(QStringLiteral("- [ ] Call") + withIds(marker()));
        QCOMPARE(editor.caret(), 6);
    }
};

QTEST_MAIN(TestEditorTyping)
#include "tst_editortyping.moc"
