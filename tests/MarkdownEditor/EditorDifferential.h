#pragma once

// The editor after an edit shows what a fresh open of the same text shows.
// An edit is made through the real editor widget as the user makes it (keys
// typed, Backspace and Delete, a selection typed over or deleted, a paste,
// undo and redo, a caret moved), and the editor is then read as it presents
// the text: the text itself, the line map, every character's format, the
// hidden runs as the caret rules see them and what the caret reveals; and
// the text its document saves, opened again, must read as the text shown.
// The reference is a freshly opened editor model on the same text with its
// caret at the same place (without a widget, so that no caret rule moves
// it). What a long text has not styled yet is left as it is and not read:
// the edits that follow meet it as the user's do.
//
// Shared by the differential test (random edits from fixed seeds) and the
// fuzz target (edits read from the fuzzer's bytes).

#include "MarkdownEditor/core/AttributeStore.h"
#include "MarkdownEditor/core/EditorController.h"
#include "MarkdownEditor/core/EditorTextModel.h"
#include "MarkdownEditor/core/LineMap.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/core/RestyleEngine.h"
#include "MarkdownEditor/core/RevealController.h"
#include "MarkdownEditor/view/EditorCoordinator.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "MarkdownEditor/view/SaveScheduler.h"
#include "StyleDescription.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTextCursor>
#include <functional>
#include <memory>

namespace kelvo::test {

// An editor as it presents its text, each part as it is read: only where
// two readings differ is it put into words.
struct EditorReading
{
    QString text;
    std::shared_ptr<const LineMap> lineMap;
    // Runs of characters formatted alike; where hidden markup starts is left
    // out (the hidden runs below tell touching ones apart).
    std::vector<std::pair<TextRange, TextAttributes>> formats;
    std::vector<TextRange> hidden; // the hidden runs, each as the caret rules take it
    std::vector<QString> revealed;
};

// The parts of the text that the model has styled, in order: a long text
// styles the rest as it is shown, and a check leaves that rest as it is (a
// check that styled it would hide what a later edit does to it).
inline std::vector<TextRange> styledStretches(EditorTextModel &model)
{
    std::vector<TextRange> stretches;
    int at = 0;
    for (const TextRange pending : model.restyler().pendingRanges()) {
        if (pending.location > at)
            stretches.push_back({ at, pending.location - at });
        at = std::max(at, pending.end());
    }
    if (model.length() > at)
        stretches.push_back({ at, model.length() - at });
    return stretches;
}

// Every key of a text's attributes but where its hidden markup starts.
inline constexpr TextAttributes::Key kKeys[] = { TextAttributes::Font, TextAttributes::Foreground,
    TextAttributes::Background, TextAttributes::Paragraph, TextAttributes::Underline,
    TextAttributes::Strikethrough, TextAttributes::Link };

// Reads the model over the given stretches of its text, each read as the
// caret rules read it: a run never reaches beyond its stretch.
inline EditorReading readEditor(EditorTextModel &model, const std::vector<TextRange> &stretches)
{
    EditorReading reading;
    reading.text = model.text();
    reading.lineMap = model.lineMap();
    const AttributeStore &store = model.attributes();
    const auto alike = [](const TextAttributes &a, const TextAttributes &b) {
        return a.keys == b.keys
            && std::all_of(std::begin(kKeys), std::end(kKeys),
                [&](TextAttributes::Key key) { return TextAttributes::sameValue(a, b, key); });
    };
    for (const TextRange stretch : stretches) {
        for (int i = stretch.location; i < stretch.end();) {
            TextRange effective;
            const TextAttributes &attributes = store.attributesAt(i, &effective);
            const int end = std::min(std::max(effective.end(), i + 1), stretch.end());
            if (i > stretch.location && alike(reading.formats.back().second, attributes)) {
                reading.formats.back().first.length = end - reading.formats.back().first.location;
            } else {
                reading.formats.push_back({ { i, end - i }, attributes });
                reading.formats.back().second.concealedStart = 0;
            }
            TextRange run;
            if (attributes.has(TextAttributes::Concealed)
                && store.attributeAt(TextAttributes::Concealed, i, &run, stretch) && run.location == i)
                reading.hidden.push_back(run);
            i = end;
        }
    }

    const RevealController &reveal = model.reveal();
    for (const TextRange range : reveal.revealedRanges())
        reading.revealed.push_back(QStringLiteral("range %1+%2").arg(range.location).arg(range.length));
    if (const auto group = reveal.revealedTableGroup())
        reading.revealed.push_back(QStringLiteral("table %1+%2").arg(group->location).arg(group->length));
    return reading;
}

// The first place where two readings differ, or an empty text.
inline QString differenceBetween(const EditorReading &edited, const EditorReading &fresh)
{
    if (edited.text != fresh.text)
        return QStringLiteral("texts differ");
    // The first element of two lists that differs, put into words.
    const auto compare = [](const char *what, const auto &a, const auto &b, const auto &same,
                             const auto &describe) -> QString {
        const std::size_t count = std::max(a.size(), b.size());
        for (std::size_t i = 0; i < count; ++i) {
            if (i < a.size() && i < b.size() && same(a[i], b[i]))
                continue;
            const auto described = [&](const auto &list) {
                return i < list.size() ? describe(list[i]) : QStringLiteral("(none)");
            };
            return QStringLiteral("%1 differ at %2:\n  edited: %3\n  fresh:  %4")
                .arg(QLatin1StringView(what))
                .arg(i)
                .arg(described(a), described(b));
        }
        return {};
    };
    const auto equal = [](const auto &a, const auto &b) { return a == b; };
    const auto range
        = [](TextRange r) -> QString { return QStringLiteral("%1+%2").arg(r.location).arg(r.length); };
    const LineMap &a = *edited.lineMap;
    const LineMap &b = *fresh.lineMap;
    const auto sameLine = [](const LineMap::Line &x, const LineMap::Line &y) {
        return x.paragraphRange == y.paragraphRange && x.contentHash == y.contentHash && x.kind == y.kind;
    };
    const auto sameTable = [](const TableInfo &x, const TableInfo &y) {
        return x.groupRange == y.groupRange && x.rows.size() == y.rows.size()
            && std::equal(x.rows.begin(), x.rows.end(), y.rows.begin(),
                [](const TableLayout::Row &r, const TableLayout::Row &s) {
                    return r.location == s.location;
                });
    };
    const auto line = [](const LineMap::Line &l) { return testing::describe(l); };
    const auto table = [](const TableInfo &t) { return testing::describe(t); };
    const auto format = [&range](const std::pair<TextRange, TextAttributes> &f) -> QString {
        return range(f.first) + u' ' + testing::describe(f.second);
    };
    const auto text = [](const QString &t) { return t; };
    for (const QString &difference : { compare("lines", a.lines, b.lines, sameLine, line),
             compare("links", a.linkRanges, b.linkRanges, equal, range),
             compare("tables", a.tables, b.tables, sameTable, table),
             a.sourceLength == b.sourceLength ? QString() : QStringLiteral("line map lengths differ"),
             compare("formats", edited.formats, fresh.formats, equal, format),
             compare("hidden runs", edited.hidden, fresh.hidden, equal, range),
             compare("revealed ranges", edited.revealed, fresh.revealed, equal, text) }) {
        if (!difference.isEmpty())
            return difference;
    }
    return {};
}

// An edited model against a fresh one on the same text, over what the
// edited one has styled (the fresh one styles that much too, as it does
// once it shows it); an empty text when they agree.
inline QString differenceFromFresh(EditorTextModel &edited, EditorTextModel &fresh)
{
    // A parse the edit left to another thread is taken as the window takes
    // it, on a turn of the event loop.
    const QDeadlineTimer deadline(std::chrono::minutes(2));
    // (While it is made, the engine looks for it on a timer: events come.)
    while (edited.restyler().isParsingAside() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (edited.restyler().isParsingAside())
        return QStringLiteral("the parse made aside never came");
    const std::vector<TextRange> stretches = styledStretches(edited);
    for (const TextRange stretch : stretches)
        fresh.restyler().ensureStyled(stretch);
    return differenceBetween(readEditor(edited, stretches), readEditor(fresh, stretches));
}

// What a fresh open of the text a document saves shows, the text the editor
// reads from it: it must be what the editor showed.
inline QString shownAfterReopening(const MarkdownDocument &document)
{
    return MarkdownDocument(document.text(), QUrl(), {}).editorText();
}

// Runs no delayed save: the edits here are never saved.
class NoSaves final : public SaveScheduler
{
public:
    void schedule(std::chrono::milliseconds, std::function<void()>) override { }
    bool isPending() const override { return false; }
};

// An editor widget over a document that is never saved, driven by key
// events as the keyboard sends them.
class EditorUnderEdit
{
public:
    // The lines that do not show are laid out (and a long text styled) only
    // when asked, as while the user edits a long note at once.
    explicit EditorUnderEdit(const QString &text)
        : m_document(text, QUrl(), {})
        , m_view(&m_document, &m_controller, nullptr, nullptr)
    {
        m_view.coordinator()->setSaveScheduler(std::make_unique<NoSaves>());
        m_view.coordinator()->layout()->holdIdleLayout(true);
        m_view.resize(600, 400);
        m_view.show();
        // A text loaded in parts (a long one, or one with a long block) is
        // edited once it is all in.
        const QDeadlineTimer deadline(std::chrono::minutes(2));
        while (m_view.coordinator()->isLoading() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }

    MarkdownEditorView &view() { return m_view; }
    const MarkdownDocument &document() const { return m_document; }
    EditorTextView *textView() const { return m_view.textView(); }
    EditorTextModel &model() const { return m_view.coordinator()->model(); }
    QString shown() const { return m_view.coordinator()->editorText(); }
    int length() const { return int(shown().size()); }
    TextRange selection() const
    {
        const QTextCursor cursor = textView()->textCursor();
        return { cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart() };
    }

    // The caret at position, or the selection from anchor to position.
    void place(int position, int anchor = -1)
    {
        QTextCursor cursor = textView()->textCursor();
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0)
            cursor.setPosition(position, QTextCursor::KeepAnchor);
        textView()->setTextCursor(cursor);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(textView(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(textView(), &release);
    }
    // Each character as its key, a line feed as Return.
    void type(const QString &text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'\n') {
                key(Qt::Key_Return);
                continue;
            }
            const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            key(Qt::Key_unknown, Qt::NoModifier, text.sliced(i, units));
            i += units - 1;
        }
    }
    void paste(const QString &text)
    {
        QApplication::clipboard()->setText(text);
        key(Qt::Key_V, Qt::ControlModifier);
    }

private:
    EditorController m_controller;
    MarkdownDocument m_document;
    MarkdownEditorView m_view;
};

// The edited editor against a fresh editor model on its text, with the caret
// where the widget's caret is; an empty text when they agree.
inline QString checkAgainstFresh(EditorUnderEdit &editor)
{
    EditorTextModel &model = editor.model();
    if (model.text() != editor.shown())
        return QStringLiteral("the model's text is not the widget's");
    if (const QString reopened = shownAfterReopening(editor.document()); reopened != editor.shown()) {
        return QStringLiteral("the text saved reads otherwise: \"%1\"")
            .arg(testing::visible(editor.document().text()));
    }
    const TextRange selection = editor.selection();
    if (model.selection() != selection) {
        return QStringLiteral("the model's selection %1+%2 is not the widget's %3+%4")
            .arg(model.selection().location)
            .arg(model.selection().length)
            .arg(selection.location)
            .arg(selection.length);
    }
    EditorTextModel fresh;
    fresh.setText(model.text());
    fresh.selectionDidChange(selection);
    return differenceFromFresh(model, fresh);
}

// Pieces of text that make and break Markdown constructs, typed or pasted.
inline const QStringList &markupPieces()
{
    static const QStringList pieces {
        QStringLiteral("*"),
        QStringLiteral("**"),
        QStringLiteral("_"),
        QStringLiteral("~"),
        QStringLiteral("~~"),
        QStringLiteral("`"),
        QStringLiteral("```"),
        QStringLiteral("~~~"),
        QStringLiteral("["),
        QStringLiteral("]"),
        QStringLiteral("("),
        QStringLiteral(")"),
        QStringLiteral("<"),
        QStringLiteral(">"),
        QStringLiteral("!"),
        QStringLiteral("#"),
        QStringLiteral("# "),
        QStringLiteral("## "),
        QStringLiteral("- "),
        QStringLiteral("-"),
        QStringLiteral("+ "),
        QStringLiteral("1. "),
        QStringLiteral("0) "),
        QStringLiteral("> "),
        QStringLiteral("|"),
        QStringLiteral("---"),
        QStringLiteral("==="),
        QStringLiteral("\n"),
        QStringLiteral("\n\n"),
        QStringLiteral(" "),
        QStringLiteral("  "),
        QStringLiteral("    "),
        QStringLiteral("\\"),
        QStringLiteral("a"),
        QStringLiteral("b"),
        QStringLiteral("x"),
        QStringLiteral("1234"),
        QStringLiteral("http://b"),
        QStringLiteral("<http://b>"),
        QStringLiteral("www.x.org"),
        QStringLiteral("a@b.cd"),
        QStringLiteral("[r]"),
        QStringLiteral("[r]: /u"),
        QStringLiteral("]:"),
        QStringLiteral("[a](x)"),
        QStringLiteral("![i](p.png)"),
        QStringLiteral("- [ ] "),
        QStringLiteral("- [x] "),
        QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |"),
        QStringLiteral("<div>"),
        QStringLiteral("</div>"),
        QStringLiteral("<!-- c -->"),
        QStringLiteral("&amp;"),
        QStringLiteral("#tag"),
        QStringLiteral("\u00E9"),
        QStringLiteral("\U0001F600"),
        QStringLiteral(" <!-- kelvo:task:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D -->"),
        QStringLiteral("![Drawing](assets/d.png)"),
        QStringLiteral("\\|"),
        QStringLiteral("[a\\|b]"),
        QStringLiteral("[a|b]: /u\n"),
        QStringLiteral("| [A\\|b] |\n|---|\n"),
        QStringLiteral("- <div>\n"),
        QStringLiteral("1. <!--\n"),
        QStringLiteral("-\n"),
        QStringLiteral("  ```\n"),
    };
    return pieces;
}

// Makes one edit of the editor, as `pick` (a number below its bound) chooses
// it, and says what it did, offsets 0-based ("type c at N": the caret at N
// and the key pressed).
inline QString makeEdit(EditorUnderEdit &editor, const std::function<int(int bound)> &pick)
{
    const QStringList &pieces = markupPieces();
    const auto piece = [&] { return pieces[pick(int(pieces.size()))]; };
    const auto shown = [](const QString &text) { return testing::visible(text); };
    const int length = editor.length();
    const auto at = [&] { return pick(length + 1); };
    // The other end of a selection: anywhere in a note, near the first end
    // in a long one, as a user selects there.
    constexpr int kNear = 200;
    const auto otherEnd = [&](int anchor) {
        return length <= 4 * kNear ? at() : std::clamp(anchor + pick(2 * kNear + 1) - kNear, 0, length);
    };
    switch (pick(16)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: {
        const int position = at();
        const QString text = piece();
        editor.place(position);
        editor.type(text);
        return QStringLiteral("type \"%1\" at %2").arg(shown(text)).arg(position);
    }
    case 5:
    case 6: {
        const int position = at();
        editor.place(position);
        editor.key(Qt::Key_Backspace);
        return QStringLiteral("Backspace at %1").arg(position);
    }
    case 7:
    case 8: {
        const int position = at();
        editor.place(position);
        editor.key(Qt::Key_Delete);
        return QStringLiteral("Delete at %1").arg(position);
    }
    case 9: {
        const int anchor = at();
        const int position = otherEnd(anchor);
        const QString text = piece();
        editor.place(position, anchor);
        editor.type(text);
        return QStringLiteral("select %1..%2, type \"%3\"").arg(anchor).arg(position).arg(shown(text));
    }
    case 10: {
        const int anchor = at();
        const int position = otherEnd(anchor);
        editor.place(position, anchor);
        editor.key(pick(2) == 0 ? Qt::Key_Backspace : Qt::Key_Delete);
        return QStringLiteral("select %1..%2, delete").arg(anchor).arg(position);
    }
    case 11: {
        const int anchor = at();
        const int position = pick(3) == 0 ? anchor : otherEnd(anchor);
        QString text;
        for (int k = 1 + pick(4); k > 0; --k)
            text += piece();
        editor.place(position, anchor);
        editor.paste(text);
        return QStringLiteral("select %1..%2, paste \"%3\"").arg(anchor).arg(position).arg(shown(text));
    }
    case 12:
        editor.key(Qt::Key_Z, Qt::ControlModifier);
        return QStringLiteral("Ctrl+Z");
    case 13:
        editor.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        return QStringLiteral("Ctrl+Shift+Z");
    default: {
        // In a long text, to where its styling stopped (the user goes on
        // down the note), and to the edge of that line.
        const std::vector<TextRange> &pending = editor.model().restyler().pendingRanges();
        if (!pending.empty()) {
            const int position = pending[std::size_t(pick(int(pending.size())))].location;
            editor.place(position);
            const Qt::Key edge = pick(2) == 0 ? Qt::Key_End : Qt::Key_Home;
            editor.key(edge);
            return QStringLiteral("caret to %1, %2").arg(position).arg(edge == Qt::Key_End ? "End" : "Home");
        }
        const int position = at();
        editor.place(position);
        return QStringLiteral("caret to %1").arg(position);
    }
    }
}

// Notes to start from: every kind of block, alone and next to others.
inline const QStringList &startingNotes()
{
    static const QStringList notes {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("long first line\n<http://b>\n\n1234<"),
        QStringLiteral("*a\nc*"),
        QStringLiteral("`\n`"),
        QStringLiteral("- x\n  -"),
        QStringLiteral("0. o\n\n       r"),
        QStringLiteral("[r]\n\n[r]: /u"),
        QStringLiteral("[foo]\n\n[foo"),
        QStringLiteral("```\n```"),
        QStringLiteral("p\n\n[a](x) [b](y)\n\nq"),
        QStringLiteral(
            "# Title\n\nSome **bold** and *italic* with `code` and a [link](https://x.y/z).\n\n"
            "- one\n- two\n  - nested\n\n1. first\n2. second\n\n> quote\n> more\n\n"
            "```js\nlet x = 1;\n```\n\n    indented\n\n---\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
            "Setext\n===\n\n<div>\nhtml\n</div>\n\n- [ ] open\n- [x] done\n\n![Drawing](assets/d.png)\n"),
        QStringLiteral("- [ ] Call Anna <!-- kelvo:task:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D -->\n"
                       "- [x] Done <!-- kelvo:task:12345678-ABCD-4EF0-9123-456789ABCDEF -->\n"),
        QStringLiteral("a **b\n\nc** d\n\n~~e\nf~~ `g\nh`"),
        QStringLiteral("Visit www.example.org or https://a.b/c, mail me@x.yz; <http://q> [ref]\n\n[ref]: /r"),
        QStringLiteral("> - a\n>   b\n> ```\n> c\n\nd\n===\ne\n---"),
        QStringLiteral("#tag one #two (#three)\n\n`#no` tags"),
        QStringLiteral("a\r\nb\r\n\r\n**c**"),
        QStringLiteral("1. <div>\n2. [x]: /u\n3. c [x]\n4. d\n"),
        QStringLiteral("- a\n-\n- [x]: /u\n- c\n  ```\n  d\n- e [x]\n"),
        QStringLiteral("| h |\n|---|\n| [a\\|b] |\n\np\n\n[a|b]: /one"),
        QStringLiteral("- item one\n- item two\n[ref]: /u\n- item three [ref]\n- item four\n"),
        QStringLiteral("- item\n- [x]: /u\n- see [x]"),
        QStringLiteral("\u00E9\U0001F600 **\u00E9** [\U0001F600](x)"),
        QStringLiteral("x\n\n| h |\n|---|\n| `c` | [l](u) |\n\ny"),
        QStringLiteral("1. a\n\n   b\n2. c\n   - d\n\n     e\n\n* f\n+ g\n\n10) h"),
        QStringLiteral("> a\nlazy\n> > b\n>\n> - c\n\n>     code\n> ```\n> fenced"),
        QStringLiteral("<!-- a\n\nb -->\n\n<pre>\nx\n\n</pre>\n\n<?php\n?>\n\n<x-y>\nz\n\n<![CDATA[\nq\n]]>"),
        QStringLiteral("[a]: /u 'title'\n[b]:\n/v\n\"t\"\n\n[a] [b] [c][a] ![a] [a][]\n\n[c]: <w> (x)"),
        QStringLiteral("a  \nb\\\nc\n\n\\*not\\* \\[x] &amp; &#42; &copy; \\`"),
        QStringLiteral("***a*** **a*b*c** *a **b** c* __u__ _v_ ~w~ ~~x~~ `` a`b `` ```c```"),
        QStringLiteral("| a \\| b | c |\n| :- | -: |\n| `x|y` | **z** |\nno pipe\n\n|x|\n|-|"),
        QStringLiteral("- [ ] a\n  - [x] b\n> - [ ] c\n1. [x] d\n- [ ]\n- [ ]  e"),
        QStringLiteral("\tcode\n \t- item\n-\ttab\n\n#\th\n#no\n####### seven"),
        QStringLiteral("Head\n---\nText\n\n***\n- - -\n___\n\n---\n\n--"),
        QStringLiteral("```\nopen to the end\n\n- x\n\n# y"),
        QStringLiteral("~~~ info ```\nx\n~~~~\n\n````\n```\n````\n\n    a\n\n  \n    b"),
        QStringLiteral("https://a.b/c?d=e(f) www.g.h/i. j@k.lm <mailto:n@o.pq> <https://r.s/t u>"),
        QStringLiteral("[a\nb](c\n\"d\ne\") [f](<g h>) [i]( j ) ![k\nl](m)"),
        QStringLiteral("\uFEFF# bom\n\ntext"),
        QStringLiteral("a\u2028b **c\u2028d**\n\ne"),
        QStringLiteral("a\u2029b\n\n[r]: /u"),
        QStringLiteral("nul\u0000 *x\u0000y*"),
        QStringLiteral("cr\ronly\r\r# h"),
        QStringLiteral("old\rmac\nunix\r\nwin\r\r\n\n- [ ] t\rx\n\ry\r"),
        QStringLiteral("a\rb\nc\rd\ne\r\r\nf\n\rg\rh\n"),
        QStringLiteral("- [ ] x\r- [ ] y\n\r\n> q\r**r**\n\r`s`\n"),
        QStringLiteral("- a [r]\n- [r]: /u\n  - child [R]\n- b\n\n  more\n- c [r][]\n\n[r] after\n"),
    };
    return notes;
}

// A note of random blocks, as `pick` chooses them.
inline QString randomNote(const std::function<int(int bound)> &pick)
{
    const QStringList &notes = startingNotes();
    QString text;
    for (int k = pick(5); k >= 0; --k) {
        if (pick(2) == 0) {
            const QString &note = notes[pick(int(notes.size()))];
            text += note;
        } else {
            for (int n = 1 + pick(6); n > 0; --n)
                text += markupPieces()[pick(int(markupPieces().size()))];
        }
        text += pick(3) == 0 ? QStringLiteral("\n") : QStringLiteral("\n\n");
    }
    return text;
}

// A long note: task lines, links (some whose hidden destination runs over
// two lines), emphasis, fences, headings, lists, quotes and prose, with
// hidden markup across every multiple of the length that is styled at once
// (a task's marker id, a bold span's opening, a link's destination, a
// fence line in turn). With `mixedBreaks`, its lines end in "\n", "\r\n"
// or a lone "\r" as `pick` chooses; the editor shows each as "\n", so the
// offsets are those of the note written with "\n" alone.
inline QString longNote(int length, const std::function<int(int bound)> &pick, bool mixedBreaks = false)
{
    const auto id = [&pick]() -> QString {
        QString hex;
        for (int i = 0; i < 32; ++i)
            hex += QChar(u"0123456789ABCDEF"[pick(16)]);
        return hex.left(8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-'
            + hex.mid(20);
    };
    const auto task = [&](const QString &title) -> QString {
        return QStringLiteral("- [%1] %2 <!-- kelvo:task:%3 -->\n")
            .arg(QChar(pick(3) == 0 ? u'x' : u' '))
            .arg(title, id());
    };
    const auto block = [&]() -> QString {
        switch (pick(10)) {
        case 0:
        case 1:
            return task(QStringLiteral("Call the office %1").arg(pick(1000)));
        case 2:
            return QStringLiteral(
                "Some **bold %1** and *italic* with `code` and a [link](https://x.y/%1).\n\n")
                .arg(pick(1000));
        case 3:
            return QStringLiteral("A [link over lines](\n/u/%1 \"its\ntitle\") then ~~struck~~ #tag%1\n\n")
                .arg(pick(1000));
        case 4:
            return QStringLiteral("```js\nlet x = %1;\n```\n\n").arg(pick(1000));
        case 5:
            return QStringLiteral("## Heading %1\n\n").arg(pick(1000));
        case 6:
            return QStringLiteral("- item *%1*\n- [ ] check\n\n").arg(pick(1000));
        case 7:
            return QStringLiteral("> quote **%1**\n\n").arg(pick(1000));
        case 8:
            return QStringLiteral("![image](assets/p%1.png)\n\n").arg(pick(1000));
        default:
            return QStringLiteral("Plain prose, %1 words of it.\n\n").arg(pick(1000));
        }
    };
    // Lines that put hidden markup across `cut`: each is the line, and
    // where in it the cut falls.
    const auto across = [&](int kind) -> std::pair<QString, int> {
        switch (kind % 4) {
        case 0: {
            const QString line = task(QStringLiteral("Task at the cut"));
            return { line, int(line.indexOf(u':', line.indexOf(u"kelvo")) + 12) };
        }
        case 1:
            return { QStringLiteral("**bold at the cut** and on\n\n"), 1 };
        case 2:
            return { QStringLiteral("[link](\n/at/the/cut)\n\n"), 8 };
        default:
            return { QStringLiteral("```\ncut\n```\n\n"), 2 };
        }
    };
    const int cut = RestyleEngine::kEagerStyleLength;
    QString text;
    for (int next = cut, kind = 0; text.size() < length; next += cut, ++kind) {
        const auto [line, at] = across(kind);
        QString piece = block();
        while (text.size() + piece.size() + at + 40 < std::min(next, length)) {
            text += piece;
            piece = block();
        }
        if (next >= length)
            break;
        // Prose up to where the line must start.
        const int filler = next - at - int(text.size()) - 2;
        text += QString(std::max(filler, 0), u'w') + QStringLiteral("\n\n") + line;
    }
    if (!mixedBreaks)
        return text;
    QString mixed;
    mixed.reserve(text.size() * 11 / 10);
    for (const QChar c : text) {
        if (c != u'\n') {
            mixed += c;
            continue;
        }
        // A line feed after a lone carriage return would be one break with it.
        const int kind = mixed.endsWith(u'\r') ? 1 + pick(2) : pick(3);
        mixed += kind == 0 ? QStringLiteral("\n") : kind == 1 ? QStringLiteral("\r") : QStringLiteral("\r\n");
    }
    return mixed;
}

// One long list, as `pick` chooses its items: bullets, tasks, children,
// items with a second paragraph after a blank line, links, and link
// reference definitions in items that other items use.
inline QString longList(int length, const std::function<int(int bound)> &pick)
{
    QString text;
    for (int i = 0; text.size() < length; ++i) {
        switch (pick(8)) {
        case 0:
            text += QStringLiteral("- [%1] task %2 [d%3]\n")
                        .arg(QChar(pick(2) == 0 ? u' ' : u'x'))
                        .arg(i)
                        .arg(pick(5));
            break;
        case 1:
            text += QStringLiteral("- item %1\n  - child *%1*\n").arg(i);
            break;
        case 2:
            text += QStringLiteral("- item %1\n\n  its second paragraph\n\n").arg(i);
            break;
        case 3:
            text += QStringLiteral("- [d%1]: /u%2\n").arg(pick(5)).arg(i);
            break;
        case 4:
            text += QStringLiteral("- see [link %1](/l%1) and **bold**\n").arg(i);
            break;
        default:
            text += QStringLiteral("- item %1 of the list\n").arg(i);
            break;
        }
    }
    return text;
}

} // namespace kelvo::test
