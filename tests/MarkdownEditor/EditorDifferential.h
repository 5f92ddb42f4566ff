#pragma once

// The editor after an edit shows what a fresh open of the same text shows.
// An edit is made through the real editor widget as the user makes it (keys
// typed, Backspace and Delete, a selection typed over or deleted, a paste,
// undo and redo, a caret moved), and the editor is then read as it presents
// the text: the text itself, the line map, every character's format, the
// hidden runs as the caret rules see them and what the caret reveals. The
// reference is a freshly opened editor model on the same text with its caret
// at the same place (without a widget, so that no caret rule moves it).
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
#include <QKeyEvent>
#include <QTextCursor>
#include <functional>
#include <memory>

namespace kelvo::test {

// An editor as it presents its text, each part as lines of text so that the
// first difference can be shown.
struct EditorReading
{
    QString text;
    QStringList lineMap;
    QStringList formats; // runs of characters formatted alike: "from..to attributes"
    QStringList hidden; // the hidden runs, each as the caret rules take it: "location+length"
    QStringList revealed;
};

// Reads the model whole: what is still to be styled of a long text is styled
// first, as the layout would as it shows it.
inline EditorReading readEditor(EditorTextModel &model)
{
    EditorReading reading;
    reading.text = model.text();
    const int length = model.length();
    model.restyler().ensureStyled({ 0, length });

    reading.lineMap = testing::describeMap(*model.lineMap());

    // Where hidden markup starts is what tells two hidden runs that touch
    // apart; the runs are read below, as the caret rules read them.
    const AttributeStore &store = model.attributes();
    int runStart = 0;
    QString runText;
    for (int i = 0; i < length;) {
        TextRange effective;
        TextAttributes attributes = store.attributesAt(i, &effective);
        attributes.concealedStart = 0;
        const QString text = testing::describe(attributes);
        const int end = std::min(std::max(effective.end(), i + 1), length);
        if (i > 0 && text != runText) {
            reading.formats << QStringLiteral("%1..%2 %3").arg(runStart).arg(i).arg(runText);
            runStart = i;
        }
        runText = text;
        i = end;
    }
    if (length > 0)
        reading.formats << QStringLiteral("%1..%2 %3").arg(runStart).arg(length).arg(runText);
    for (int i = 0; i < length;) {
        TextRange run;
        if (!store.attributeAt(TextAttributes::Concealed, i, &run, { 0, length }) || run.end() <= i) {
            ++i;
            continue;
        }
        reading.hidden << QStringLiteral("%1+%2").arg(run.location).arg(run.length);
        i = run.end();
    }

    const RevealController &reveal = model.reveal();
    for (const TextRange range : reveal.revealedRanges())
        reading.revealed << QStringLiteral("range %1+%2").arg(range.location).arg(range.length);
    if (const auto group = reveal.revealedTableGroup())
        reading.revealed << QStringLiteral("table %1+%2").arg(group->location).arg(group->length);
    return reading;
}

// The first place where two readings differ, or an empty text.
inline QString differenceBetween(const EditorReading &edited, const EditorReading &fresh)
{
    if (edited.text != fresh.text)
        return QStringLiteral("texts differ");
    const auto compare = [](const char *what, const QStringList &a, const QStringList &b) -> QString {
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
            if (a.value(i) != b.value(i)) {
                return QStringLiteral("%1 differ at %2:\n  edited: %3\n  fresh:  %4")
                    .arg(QLatin1StringView(what))
                    .arg(i)
                    .arg(a.value(i, QStringLiteral("(none)")), b.value(i, QStringLiteral("(none)")));
            }
        }
        return {};
    };
    for (const QString &difference :
        { compare("lines", edited.lineMap, fresh.lineMap), compare("formats", edited.formats, fresh.formats),
            compare("hidden runs", edited.hidden, fresh.hidden),
            compare("revealed ranges", edited.revealed, fresh.revealed) }) {
        if (!difference.isEmpty())
            return difference;
    }
    return {};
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
    explicit EditorUnderEdit(const QString &text)
        : m_document(text, QUrl(), {})
        , m_view(&m_document, &m_controller, nullptr, nullptr)
    {
        m_view.coordinator()->setSaveScheduler(std::make_unique<NoSaves>());
        m_view.resize(600, 400);
        m_view.show();
    }

    MarkdownEditorView &view() { return m_view; }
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
    return differenceBetween(readEditor(model), readEditor(fresh));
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
        const int position = at();
        const QString text = piece();
        editor.place(position, anchor);
        editor.type(text);
        return QStringLiteral("select %1..%2, type \"%3\"").arg(anchor).arg(position).arg(shown(text));
    }
    case 10: {
        const int anchor = at();
        const int position = at();
        editor.place(position, anchor);
        editor.key(pick(2) == 0 ? Qt::Key_Backspace : Qt::Key_Delete);
        return QStringLiteral("select %1..%2, delete").arg(anchor).arg(position);
    }
    case 11: {
        const int anchor = at();
        const int position = pick(3) == 0 ? anchor : at();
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

} // namespace kelvo::test
