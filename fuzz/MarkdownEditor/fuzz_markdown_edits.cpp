// Edits the editor widget as a user does and checks that after each edit it
// shows what a fresh open of the same text shows with the caret at the same
// place (tests/MarkdownEditor/EditorDifferential.h says what is compared).
// The input is the starting note, a byte 0xFF, then the bytes that choose the
// edits; an input without 0xFF chooses a note of random blocks as well.

#include "EditorDifferential.h"
#include "FuzzCheck.h"
#include "MarkdownEditor/core/LineMapBuilder.h"
#include "MarkdownEditor/core/RestyleEngine.h"

#include <QApplication>

using namespace kelvo;

namespace {

// Numbers below a bound, read from the input; 0 once it is used up.
class Choices
{
public:
    explicit Choices(QByteArrayView bytes)
        : m_bytes(bytes)
    { }
    bool isEmpty() const { return m_next >= m_bytes.size(); }
    int operator()(int bound)
    {
        if (bound <= 1 || isEmpty())
            return 0;
        int value = static_cast<unsigned char>(m_bytes[m_next++]);
        if (bound > 256 && !isEmpty())
            value = value * 256 + static_cast<unsigned char>(m_bytes[m_next++]);
        return value % bound;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_next = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the key events register an input device in a list
    // of Qt's that goes before an application object made here would at
    // exit, and the application's end would read it.
    static int arguments = 1;
    static char *argument[] = { (*argv)[0], nullptr };
    new QApplication(arguments, argument);
    Q_UNUSED(argc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\xFF');
    Choices pick(split < 0 ? input : input.sliced(split + 1));
    const auto choose = [&pick](int bound) { return pick(bound); };
    const QString start = split < 0 ? test::randomNote(choose) : QString::fromUtf8(input.first(split));
    // Every other input parses its paragraphs in pieces a few lines long,
    // so that edits make and unmake the places where pieces start.
    MarkdownSyntaxTree::setPieceBytes(pick(2) == 1 ? 16 + pick(64) : MarkdownSyntaxTree::kPieceBytes);
    test::EditorUnderEdit editor(start);
    // Every other input parses aside all it may (a part longer than a few
    // lines, as a long block's in a long text): several edits are then made
    // while a parse is made aside, and the line map that follows them must
    // hold the text's lines.
    RestyleEngine &restyler = editor.model().restyler();
    const bool aside = pick(2) == 1;
    if (aside)
        restyler.setParsesAside(true, 16);
    QStringList edits;
    for (int k = 0; k < 64 && !pick.isEmpty(); ++k) {
        edits << test::makeEdit(editor, choose);
        const QString what
            = QStringLiteral("start \"%1\", then %2").arg(start, edits.join(QStringLiteral(", ")));
        std::vector<TextRange> lines;
        for (const LineMap::Line &line : editor.model().lineMap()->lines)
            lines.push_back(line.paragraphRange);
        fuzz::check(lines == LineMapBuilder::paragraphRanges(editor.shown()),
            "the line map's lines are not the text's", what);
        if (aside && pick(3) != 0)
            continue;
        if (aside && pick(2) == 1)
            restyler.finishParseAside();
        const QString difference = test::checkAgainstFresh(editor);
        fuzz::check(difference.isEmpty(), "the edited editor differs from a fresh open",
            QStringLiteral("%1 (\"%2\"):\n%3").arg(what, testing::visible(editor.shown()), difference));
    }
    if (aside) {
        const QString difference = test::checkAgainstFresh(editor);
        fuzz::check(difference.isEmpty(), "the edited editor differs from a fresh open",
            QStringLiteral("start \"%1\", then %2:\n%3")
                .arg(start, edits.join(QStringLiteral(", ")), difference));
    }
    return 0;
}
