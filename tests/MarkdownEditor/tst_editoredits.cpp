// After any edit made in the editor widget, the editor shows what a fresh
// open of the same text shows with the caret at the same place: the same
// line map, every character in the same format, the same markup hidden and
// revealed. First the edits that once left the editor otherwise, then random
// edits from a fixed seed (KELVO_EDIT_COUNT sets how many, a few thousand by
// default, and KELVO_EDIT_SEED another seed).

#include "EditorDifferential.h"

#include <QStandardPaths>
#include <QTest>
#include <random>

using namespace kelvo;
using kelvo::test::EditorUnderEdit;

class TestEditorEdits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void editReadsAsAFreshOpen_data();
    void editReadsAsAFreshOpen();
    void randomEditsReadAsAFreshOpen();
    void longTextEditsReadAsAFreshOpen();
};

// Each row: the text, the selection (anchor and caret; an anchor of -1 for a
// caret alone), and the keys: characters as typed, "{Del}", "{BS}",
// "{Right}", "{Undo}".
void TestEditorEdits::editReadsAsAFreshOpen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("keys");

    const QString autolink = QStringLiteral("long first line\n<http://b>\n\n");
    QTest::newRow("an autolink's place read from another block: typed")
        << autolink + QStringLiteral("1234<") << -1 << 28 << "x";
    QTest::newRow("an autolink's place read from another block: deleted")
        << autolink + QStringLiteral("x1234<") << -1 << 28 << "{Del}";
    QTest::newRow("emphasis over two lines of a single paragraph") << "*a\nc*" << -1 << 3 << "*";
    QTest::newRow("a code span over two lines of a single paragraph") << "`\n`" << -1 << 0 << "`";
    QTest::newRow("a setext underline in a list item stops being one") << "- x\n  -" << -1 << 7 << "~";
    QTest::newRow("a list item turns into a quote, its indented line into code")
        << "0. o\n\n       r" << -1 << 0 << ">";
    QTest::newRow("a link reference definition broken") << "[r]\n\n[r]: /u" << -1 << 5 << "{Del}";
    QTest::newRow("a link reference definition completed") << "[foo]\n\n[foo" << -1 << 11 << "]: u";
    QTest::newRow("a fence opens where the caret revealed one") << "```\n```" << -1 << 0 << "-";
    QTest::newRow("a link made of two by typing over a selection")
        << "p\n\n[a](x) [b](y)\n\nq" << 5 << 10 << " ";
    QTest::newRow("a lone surrogate beside an edit")
        << QStringLiteral("a\n\n    b") + QChar(0xD83D) << -1 << 1 << "x";
    QTest::newRow("a line break keeps the style of the line it ended")
        << "> \n\n0. o\n\n       r" << 2 << 8 << "{Del}";
    QTest::newRow("Backspace undone with the caret where it stood before")
        << "ab **c**" << -1 << 2 << "{BS}{Right}{Undo}";
}

void TestEditorEdits::editReadsAsAFreshOpen()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    EditorUnderEdit edited(text);
    QVERIFY(QTest::qWaitForWindowExposed(&edited.view()));
    edited.place(caret, anchor);
    QCOMPARE(edited.selection().location, anchor < 0 ? caret : std::min(anchor, caret));
    for (qsizetype i = 0; i < keys.size();) {
        const auto named = [&](QStringView name) { return QStringView(keys).sliced(i).startsWith(name); };
        if (named(u"{Del}")) {
            edited.key(Qt::Key_Delete);
            i += 5;
        } else if (named(u"{BS}")) {
            edited.key(Qt::Key_Backspace);
            i += 4;
        } else if (named(u"{Undo}")) {
            edited.key(Qt::Key_Z, Qt::ControlModifier);
            i += 6;
        } else if (named(u"{Right}")) {
            edited.key(Qt::Key_Right);
            i += 7;
        } else {
            edited.type(keys.sliced(i, 1));
            ++i;
        }
    }

    // The model follows the widget, and reads as a fresh editor on the
    // same text reads with the caret at the same place.
    QCOMPARE(edited.model().text(), edited.shown());
    const TextRange selection = edited.selection();
    QCOMPARE(edited.model().selection(), selection);
    EditorUnderEdit fresh(edited.shown());
    QVERIFY(QTest::qWaitForWindowExposed(&fresh.view()));
    fresh.place(selection.end(), selection.length > 0 ? selection.location : -1);
    QCOMPARE(fresh.selection(), selection);
    const QString difference
        = test::differenceBetween(test::readEditor(edited.model()), test::readEditor(fresh.model()));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestEditorEdits::randomEditsReadAsAFreshOpen()
{
    const int total = qEnvironmentVariableIsSet("KELVO_EDIT_COUNT")
        ? qEnvironmentVariableIntValue("KELVO_EDIT_COUNT")
        : 2500;
    constexpr int kEditsPerNote = 50;
    // Longer notes go for a new one: a few blocks show every fault, and
    // each edit reads both editors whole.
    constexpr int kLongest = 600;
    const unsigned seed = qEnvironmentVariableIsSet("KELVO_EDIT_SEED")
        ? unsigned(qEnvironmentVariableIntValue("KELVO_EDIT_SEED"))
        : 84u;
    std::mt19937 random(seed);
    const auto pick = [&random](int bound) {
        return bound <= 1 ? 0 : int(std::uniform_int_distribution<int>(0, bound - 1)(random));
    };
    const QStringList &notes = test::startingNotes();
    for (int made = 0, note = 0; made < total; ++note) {
        const QString start = note < notes.size() ? notes[note] : test::randomNote(pick);
        EditorUnderEdit editor(start);
        QStringList edits;
        for (int k = 0; k < kEditsPerNote && made < total && editor.length() <= kLongest; ++k, ++made) {
            edits << test::makeEdit(editor, pick);
            const QString difference = test::checkAgainstFresh(editor);
            if (!difference.isEmpty()) {
                QFAIL(qPrintable(QStringLiteral("start \"%1\", then %2:\n%3\ntext now \"%4\"")
                                     .arg(testing::visible(start), edits.join(QStringLiteral(", ")),
                                         difference, testing::visible(editor.shown()))));
            }
        }
    }
}

// A text longer than is styled at once: an edit that changes how the rest
// of it reads (a fence that opens, a link reference definition) leaves the
// rest to be styled where it is shown, and it then reads as a fresh open.
void TestEditorEdits::longTextEditsReadAsAFreshOpen()
{
    QString text;
    while (text.size() < 2 * RestyleEngine::kEagerStyleLength)
        text += test::startingNotes().join(QStringLiteral("\n\n")) + QStringLiteral("\n\n");
    EditorUnderEdit editor(QStringLiteral("top\n\n") + text);
    QVERIFY(QTest::qWaitForWindowExposed(&editor.view()));
    const auto check = [&](const char *what) {
        const QString difference = test::checkAgainstFresh(editor);
        QVERIFY2(difference.isEmpty(),
            qPrintable(QStringLiteral("%1: %2").arg(QLatin1StringView(what), difference)));
    };
    editor.place(5);
    editor.type(QStringLiteral("```"));
    check("a fence opened over the rest");
    editor.type(QStringLiteral("x"));
    check("typed in the open fence");
    editor.key(Qt::Key_Backspace);
    editor.key(Qt::Key_Backspace);
    check("the fence taken back");
    editor.place(0);
    editor.type(QStringLiteral("[top]: /t\n\n"));
    check("a definition typed at the top");
    editor.key(Qt::Key_Z, Qt::ControlModifier);
    check("undone");
}

QTEST_MAIN(TestEditorEdits)
#include "tst_editoredits.moc"
