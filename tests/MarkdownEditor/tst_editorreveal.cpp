// What the editor widget draws as keys move the caret and type: markup
// shows its source exactly while the caret stands in its construct, and no
// line the user did not ask to change is hidden, drawn as something else or
// lost to a Backspace. The Markdown examples are the ones the parser reports
// positions for that need mending (setext headings, tables under a
// paragraph, fences at the end of the text and in list items).

#include "EditorFixture.h"
#include "MarkdownEditor/core/RevealController.h"
#include "MarkdownEditor/view/LineDecorationFragments.h"
#include "MarkdownEditor/view/SlashMenuController.h"
#include "MarkdownEditor/view/TaskBlockLayoutFragment.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>

using namespace kelvo;
using kelvo::test::Editor;

namespace {

const QChar kCaret(0x2038);

// "{Name}" is a key, anything else is typed as it stands.
void press(Editor &editor, const QString &sequence)
{
    static const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> named {
        { QStringLiteral("{Home}"), { Qt::Key_Home, Qt::NoModifier } },
        { QStringLiteral("{End}"), { Qt::Key_End, Qt::NoModifier } },
        { QStringLiteral("{Left}"), { Qt::Key_Left, Qt::NoModifier } },
        { QStringLiteral("{Right}"), { Qt::Key_Right, Qt::NoModifier } },
        { QStringLiteral("{Up}"), { Qt::Key_Up, Qt::NoModifier } },
        { QStringLiteral("{Down}"), { Qt::Key_Down, Qt::NoModifier } },
        { QStringLiteral("{BS}"), { Qt::Key_Backspace, Qt::NoModifier } },
        { QStringLiteral("{Ret}"), { Qt::Key_Return, Qt::NoModifier } },
        { QStringLiteral("{C-End}"), { Qt::Key_End, Qt::ControlModifier } },
        { QStringLiteral("{C-Home}"), { Qt::Key_Home, Qt::ControlModifier } },
    };
    static const QRegularExpression token(QStringLiteral("\\{[^}]+\\}|[^{]+"));
    for (auto it = token.globalMatch(sequence); it.hasNext();) {
        const QString key = it.next().captured();
        if (const auto found = named.constFind(key); found != named.constEnd())
            QTest::keyClick(editor.text(), found->first, found->second);
        else
            QTest::keyClicks(editor.text(), key);
    }
}

// A line as it is drawn: a tag for its decoration ("•" bullet, "▭" code
// box, "—" rule, "▦" a block in place of the text), "H|" when its text is
// drawn in a heading's font, then the characters that are drawn (those of
// hidden markup left out).
QString drawnLine(Editor &editor, const QTextBlock &block)
{
    MarkdownDocumentLayout *layout = editor.layout();
    layout->blockBox(block);
    if (layout->presentation(block))
        return QStringLiteral("▦");
    QString tag;
    const std::shared_ptr<LayoutFragment> fragment = layout->fragment(block);
    if (std::dynamic_pointer_cast<BulletLayoutFragment>(fragment))
        tag = QStringLiteral("•");
    else if (std::dynamic_pointer_cast<CodeBlockLineFragment>(fragment))
        tag = QStringLiteral("▭");
    else if (std::dynamic_pointer_cast<ThematicBreakLayoutFragment>(fragment))
        tag = QStringLiteral("—");
    const qreal bodyHeight = QFontMetricsF(editor.text()->document()->defaultFont()).height();
    const QString text = block.text();
    QString drawn;
    bool heading = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QTextCharFormat format;
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            if (range.start <= i && i < range.start + range.length)
                format = range.format;
        }
        if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().color().alpha() == 0)
            continue;
        if (drawn.isEmpty())
            heading = QFontMetricsF(format.font()).height() > bodyHeight * 1.2;
        drawn += text[i];
    }
    return tag + (heading ? QStringLiteral("H|") : QString()) + drawn;
}

QString drawnText(Editor &editor)
{
    QStringList lines;
    for (QTextBlock block = editor.text()->document()->firstBlock(); block.isValid(); block = block.next())
        lines << drawnLine(editor, block);
    return lines.join(u'\n');
}

// The text with a caret mark taken out, and where it stood.
std::pair<QString, int> withoutCaret(QString text)
{
    const int caret = int(text.indexOf(kCaret));
    if (caret >= 0)
        text.remove(caret, 1);
    return { text, caret };
}

} // namespace

class TestEditorReveal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void drawnAfterKeys_data()
    {
        QTest::addColumn<QString>("text"); // with the caret ("‸") it starts at
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("drawn");
        const auto row = [](const char *name, const char *text, const char *keys, const char *drawn) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(keys) << QString::fromUtf8(drawn);
        };

        // A link shows its source only while it holds the caret.
        row("caret moved into a link", "‸see [link](https://x.org) and more", "{Right}{Right}{Right}{Right}{Right}{Right}",
            "see [link](https://x.org) and more");
        row("caret moved out of a link", "‸see [link](https://x.org) and more",
            "{Right}{Right}{Right}{Right}{Right}{Right}{End}", "see link and more");
        row("caret moved to the next line", "see [link](https://x.org) and more\n‸next",
            "{Up}{End}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Down}", "see link and more\nnext");

        // A setext heading is its text and its underline, nothing after them.
        row("line after a setext heading", "Foo\n---\nbar‸\nbaz", "", "H|Foo\n\nbar\nbaz");
        row("typing after a setext heading", "Foo\n---\nbar‸\nbaz", "Z", "H|Foo\n\nbarZ\nbaz");
        row("setext headings between rules", "‸---\nFoo\n---\nBar\n---\nBaz", "",
            "—\nH|Foo\n\nH|Bar\n\nBaz");
        row("definition under a setext heading", "‸Foo\n===\n[foo]: /url", "", "H|Foo\n\n[foo]: /url");
        row("definition above a setext heading", "‸[foo]: /url\nbar\n===", "", "[foo]: /url\nH|bar\n");

        // A code block shows its fences while the caret stands in it, also
        // at the very end of the text.
        row("caret at the end of a closing fence", "```js\ncode\n```‸", "", "▭```js\n▭code\n▭```");
        row("typing after a closing fence", "```js\ncode\n```‸", "x", "▭```js\n▭code\n▭```x");
        row("caret leaving a code block", "before\n```js\ncode\n```‸", "{C-Home}", "before\n▭\n▭code\n▭");
        row("caret below a code block", "```js\ncode\n```\n‸", "", "▭\n▭code\n▭\n");

        // A table under a paragraph line leaves the line as text.
        row("table under a line", "Intro line\n| h1 | h2 |\n| -- | -- |\n| v1 | v2 |\n\nend‸", "",
            "Intro line\n▦\n▦\n▦\n\nend");
        row("table under two lines", "One\nTwo\n| h |\n| - |\n\nend‸", "", "One\nTwo\n▦\n▦\n\nend");

        // A fence that opens a list item keeps the item's bullet.
        row("fence opening a list item", "- ```js\n  x\n  ```\n\nend‸", "", "•```js\n▭  x\n▭\n\nend");
        row("typing on a fence opening a list item", "- ```‸", "js", "•```js");
    }

    void drawnAfterKeys()
    {
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(QString, drawn);
        const auto [source, caret] = withoutCaret(text);
        Editor editor(source);
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        editor.place(caret);
        press(editor, keys);
        QCOMPARE(drawnText(editor), drawn);
    }

    // A change of what shows its source reaches the screen whole: the
    // window shows what a full repaint would draw. A table that shows its
    // source changes its lines' heights, which moves what lies below it.
    void revealedTextIsRepainted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("from"); // where the caret is placed
        QTest::addColumn<QString>("keys"); // pressed then
        QTest::addColumn<QString>("to"); // where a click lands then, if anywhere
        const QString text = QStringLiteral("see [link](https://x.org) and more\n\nx\n\ny\n\nz\n\nw\n\n"
                                            "| a | b |\n|---|---|\n| 1 | 2 |\n\nend");
        QTest::newRow("click from a table into a link above it") << text << "| a" << "" << "ink";
        QTest::newRow("click from a link into a table below it") << text << "ink" << "" << "| a";
        QTest::newRow("click from a link to the end") << text << "ink" << "" << "end";
        QTest::newRow("keys from a link into a table below it")
            << text << "ink" << QStringLiteral("{Down}").repeated(10) << "";
        QTest::newRow("keys from a link to the end") << text << "ink" << "{C-End}" << "";
        // One key leaves the table and enters the link on the line above it.
        const QString adjacent = QStringLiteral("[link](https://x.org) and more\n| a | b |\n|---|---|\n| 1 | 2 |\n\nend");
        QTest::newRow("key from a table straight into a link") << adjacent << "| a" << "{Up}" << "";
        QTest::newRow("key from a link straight into a table") << adjacent << "ink" << "{Down}" << "";
    }

    void revealedTextIsRepainted()
    {
        QFETCH(QString, text);
        QFETCH(QString, from);
        QFETCH(QString, keys);
        QFETCH(QString, to);
        Editor editor(text);
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        editor.text()->setCursorWidth(0); // no blinking caret in the pictures
        editor.place(int(text.indexOf(from)) + 1);
        QTest::qWait(50);
        press(editor, keys);
        if (!to.isEmpty())
            editor.click(editor.pointAt(int(text.indexOf(to)) + 1));
        QTest::qWait(50);
        QWidget *window = editor.view.window();
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
        const QImage repainted = window->grab().toImage();
        QCOMPARE(shown.size(), repainted.size());
        QVERIFY(shown == repainted);
    }

    // Typing a letter anywhere draws it, and Backspace takes back just that
    // letter: opened, typed into and saved, the text keeps every byte.
    void typingAndBackspaceOnEveryLine_data()
    {
        QTest::addColumn<QString>("text");
        const char *examples[] = {
            "Foo\n---\nbar\nbaz",
            "Foo\n---\nbar",
            "---\nFoo\n---\nBar\n---\nBaz",
            "Foo\n===\n[foo]: /url",
            "[foo]: /url\nbar\n===",
            "```js\ncode\n```",
            "Intro line\n| h1 | h2 |\n| -- | -- |\n| v1 | v2 |",
            "Intro line\nsecond line\n| h1 | h2 |\n| -- | -- |\n| v1 | v2 |",
            "- ```",
            "- ```js\n  x\n  ```",
        };
        for (const char *example : examples) {
            const QString text = QString::fromUtf8(example);
            const QString name = QString(text).replace(u'\n', QStringLiteral("⏎"));
            QTest::newRow(qPrintable(name)) << text;
            QTest::newRow(qPrintable(name + QStringLiteral("⏎"))) << text + u'\n';
        }
    }

    void typingAndBackspaceOnEveryLine()
    {
        QFETCH(QString, text);
        Editor editor(text);
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        QCOMPARE(editor.shown(), text);
        const QStringList lines = text.split(u'\n');
        int lineEnd = -1;
        for (const QString &line : lines) {
            lineEnd += int(line.size()) + 1;
            editor.place(lineEnd);
            const int caret = editor.caret();
            press(editor, QStringLiteral("Z"));
            QString typed = text;
            typed.insert(caret, u'Z');
            QCOMPARE(editor.shown(), typed);
            const QTextBlock block = editor.text()->document()->findBlock(caret);
            QVERIFY2(drawnLine(editor, block).contains(u'Z') || editor.layout()->presentation(block),
                qPrintable(drawnText(editor)));
            press(editor, QStringLiteral("{BS}"));
            QCOMPARE(editor.shown(), text);
        }
        QCOMPARE(editor.document.text(), text);
    }

    // The caret stays in the window as keys move it or add lines, and the
    // slash menu opens inside the window.
    void caretStaysInView()
    {
        // A note that fits the window until Return makes it longer.
        QStringList lines;
        for (int i = 1; i <= 8; ++i)
            lines << QStringLiteral("Line %1 of a note").arg(i);
        Editor editor(lines.join(u'\n'));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        const auto caretInView = [&] {
            const QRect caret = editor.text()->cursorRect();
            return editor.text()->viewport()->rect().contains(caret);
        };
        press(editor, QStringLiteral("{C-End}"));
        QVERIFY(caretInView());
        for (int i = 0; i < 30; ++i) {
            press(editor, QStringLiteral("{Ret}"));
            QVERIFY2(caretInView(), qPrintable(QString::number(i)));
        }
        press(editor, QStringLiteral("- item"));
        for (int i = 0; i < 5; ++i) {
            press(editor, QStringLiteral("{Ret}x"));
            QVERIFY2(caretInView(), qPrintable(QString::number(i)));
        }
        // Backspace at the start of the top line joins it to the line above.
        editor.text()->verticalScrollBar()->setValue(editor.text()->verticalScrollBar()->maximum() / 2);
        const QTextCursor top = editor.text()->cursorForPosition(QPoint(5, 2));
        editor.place(top.block().position());
        press(editor, QStringLiteral("{BS}"));
        QVERIFY(caretInView());

        SlashMenuController &slash = editor.view.coordinator()->slashMenu();
        press(editor, QStringLiteral("/"));
        QTRY_VERIFY(slash.menu() && slash.menu()->isVisible());
        const QRect window(editor.view.window()->mapToGlobal(QPoint(0, 0)), editor.view.window()->size());
        QVERIFY2(window.contains(slash.menu()->geometry()),
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(slash.menu()->geometry().x())
                           .arg(slash.menu()->geometry().y())
                           .arg(slash.menu()->geometry().width())
                           .arg(slash.menu()->geometry().height())));
        slash.menu()->close();
    }
};

QTEST_MAIN(TestEditorReveal)
#include "tst_editorreveal.moc"
