#pragma once

#include <QtCore/QString>
#include <array>

// Long Markdown files of the shapes that checklists, logs, changelogs,
// documentation, notes, mail and exported data have, for benchmarks: one
// block that a key in it may cost whole (a long list, a paragraph of a
// thought a line, a quote, a table), definitions that reach every block
// (link reference definitions), and text that the parser library reads in
// more than linear time (emphasis and links interleaved in one paragraph).
// Every shape holds "Plain prose" on its lines, where the benchmarks put the
// caret in the middle of the text.
namespace kelvo::bench {

enum class Shape {
    BulletList, // one bullet list, an item a line
    Checklist, // one list of task lines "- [ ] …", every third ticked
    NestedList, // one list, a child item under two items of three
    LooseList, // one list whose items hold a second paragraph
    OneDefinition, // paragraphs, one link reference definition at the end
    ManyDefinitions, // paragraphs whose links use 3,000 definitions at the end
    SharedDefinition, // paragraphs whose links all use one definition at the end
    ShortBlocks, // the note of every construct, repeated (generateNote)
    NoteParagraph, // one paragraph, a thought a line, with emphasis and a link on each
    WrappedParagraph, // one hard-wrapped paragraph, a link and emphasis on each line
    BlockQuote, // one block quote of such lines, as quoted mail
    QuotedList, // one block quote holding one list
    Table, // one table of three columns, a link and emphasis in each row
    OpenRun, // one paragraph of "*a [b](c) " runs: every "*" left open
    FencedItems, // one list whose items end in a fenced code block
    IndentedCodeItems, // one list whose items end in an indented code block
    HeadingItems, // one ordered list whose items are headings with a fence under them
    AlternatingBullets, // one-item lists, the bullet changing at every line
    LinkParagraph, // one paragraph of links and nothing else
};

inline constexpr std::array kShapes { Shape::BulletList, Shape::Checklist, Shape::NestedList,
    Shape::LooseList, Shape::OneDefinition, Shape::ManyDefinitions, Shape::SharedDefinition,
    Shape::ShortBlocks, Shape::NoteParagraph, Shape::WrappedParagraph, Shape::BlockQuote, Shape::QuotedList,
    Shape::Table, Shape::OpenRun, Shape::FencedItems, Shape::IndentedCodeItems, Shape::HeadingItems,
    Shape::AlternatingBullets, Shape::LinkParagraph };

inline const char *shapeName(Shape shape)
{
    switch (shape) {
    case Shape::BulletList:
        return "bullet-list";
    case Shape::Checklist:
        return "checklist";
    case Shape::NestedList:
        return "nested-list";
    case Shape::LooseList:
        return "loose-list";
    case Shape::OneDefinition:
        return "one-definition";
    case Shape::ManyDefinitions:
        return "3000-definitions";
    case Shape::SharedDefinition:
        return "shared-definition";
    case Shape::ShortBlocks:
        return "short-blocks";
    case Shape::NoteParagraph:
        return "note-paragraph";
    case Shape::WrappedParagraph:
        return "wrapped-paragraph";
    case Shape::BlockQuote:
        return "block-quote";
    case Shape::QuotedList:
        return "quoted-list";
    case Shape::Table:
        return "table";
    case Shape::OpenRun:
        return "open-run";
    case Shape::FencedItems:
        return "fenced-items";
    case Shape::IndentedCodeItems:
        return "indented-code-items";
    case Shape::HeadingItems:
        return "heading-items";
    case Shape::AlternatingBullets:
        return "alternating-bullets";
    case Shape::LinkParagraph:
        return "link-paragraph";
    }
    return "?";
}

// About `bytes` bytes (UTF-8, all ASCII) of the shape, ending with a line
// feed.
inline QString generateShape(Shape shape, qsizetype bytes)
{
    QString text;
    text.reserve(bytes + 4096);
    // Inline markup now and then, as notes have it.
    const auto words = [](int n) -> QString {
        switch (n % 7) {
        case 1:
            return QStringLiteral("with *a little emphasis*");
        case 3:
            return QStringLiteral("see [the page](https://example.com/p/%1)").arg(n);
        case 5:
            return QStringLiteral("with `code` in it");
        default:
            return QStringLiteral("and a few more words");
        }
    };
    constexpr int kDefinitions = 3000;
    if (shape == Shape::Table)
        text += QStringLiteral("| a | link | word |\n|---|---|---|\n");
    for (int n = 0; text.size() < bytes; ++n) {
        const QString number = QString::number(n);
        switch (shape) {
        case Shape::BulletList:
            text += QStringLiteral("- Plain prose item %1 %2\n").arg(number, words(n));
            break;
        case Shape::Checklist:
            text += QStringLiteral("- [%1] Plain prose task %2: call the office %3\n")
                        .arg(QChar(n % 3 == 2 ? u'x' : u' '))
                        .arg(number, words(n));
            break;
        case Shape::NestedList:
            text += QStringLiteral("- Plain prose item %1 %2\n").arg(number, words(n));
            if (n % 3 != 2)
                text += QStringLiteral("  - a child of item %1\n").arg(number);
            break;
        case Shape::LooseList:
            text += QStringLiteral(
                "- Plain prose item %1 %2\n\n  Its second paragraph says a little more.\n\n")
                        .arg(number, words(n));
            break;
        case Shape::OneDefinition:
            text += QStringLiteral("Plain prose paragraph %1 %2,\nwhich goes on for a second line.\n\n")
                        .arg(number, words(n));
            break;
        case Shape::ManyDefinitions:
            text += QStringLiteral("Plain prose paragraph %1 about [release %2][v%2] %3.\n\n")
                        .arg(number, QString::number(n % kDefinitions), words(n));
            break;
        case Shape::SharedDefinition:
            text += QStringLiteral("Plain prose paragraph %1 with [a link][ref] %2.\n\n")
                        .arg(number, words(n));
            break;
        case Shape::ShortBlocks:
            return QString(); // generateNote() makes these
        case Shape::NoteParagraph:
            text += QStringLiteral("Plain prose %1: met with *Ana* about the [plan](https://example.com/plan/%1) "
                                   "today.\n")
                        .arg(number);
            break;
        case Shape::WrappedParagraph:
            text += QStringLiteral("Plain prose line %1 with [l](/u) and *w*\n").arg(number);
            break;
        case Shape::BlockQuote:
            text += QStringLiteral("> Plain prose line %1 with [l](/u) and *w*\n").arg(number);
            break;
        case Shape::QuotedList:
            text += QStringLiteral("> - Plain prose item %1 with [l](/u) and *w*\n").arg(number);
            break;
        case Shape::Table:
            text += QStringLiteral("| Plain prose a %1 | [l](/u) | *w* |\n").arg(number);
            break;
        case Shape::OpenRun:
            text += QStringLiteral("Plain prose %1 *a [b](c) *a [b](c) *a [b](c) *a [b](c)\n").arg(number);
            break;
        case Shape::FencedItems:
            text += QStringLiteral("- Plain prose item %1 %2\n  ```\n  log line %1\n  ```\n").arg(number, words(n));
            break;
        case Shape::IndentedCodeItems:
            text += QStringLiteral("- Plain prose item %1 %2\n\n      code line %1\n\n").arg(number, words(n));
            break;
        case Shape::HeadingItems:
            text += QStringLiteral("1. ## Step %1: Plain prose\n   ```sh\n   run %1\n   ```\n").arg(number);
            break;
        case Shape::AlternatingBullets:
            text += QStringLiteral("%1 Plain prose item %2 %3\n")
                        .arg(QChar(u"-+*"[n % 3]))
                        .arg(number, words(n));
            break;
        case Shape::LinkParagraph:
            text += QStringLiteral("Plain prose [a %1](/p/%1) [b](/q) [c](/r)\n").arg(number);
            break;
        }
    }
    switch (shape) {
    case Shape::OneDefinition:
    case Shape::SharedDefinition:
        text += QStringLiteral("[ref]: https://example.com/reference\n");
        break;
    case Shape::ManyDefinitions:
        for (int k = 0; k < kDefinitions; ++k)
            text += QStringLiteral("[v%1]: https://example.com/compare/v%1...v%2\n").arg(k).arg(k + 1);
        break;
    default:
        break;
    }
    return text;
}

} // namespace kelvo::bench
