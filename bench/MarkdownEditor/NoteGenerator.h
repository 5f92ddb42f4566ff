#pragma once

#include <QtCore/QString>

// A long note that uses every construct the editor knows, for benchmarks:
// blocks of about fifty lines, each a little different so that tables and
// lines are not all alike, repeated until `lineCount` lines are written.
namespace kelvo::bench {

inline QString generateNote(int lineCount)
{
    QString note;
    int lines = 0;
    const auto add = [&](const QString &line) {
        if (lines < lineCount) {
            note += line;
            note += u'\n';
            ++lines;
        }
    };
    for (int block = 0; lines < lineCount; ++block) {
        const QString n = QString::number(block);
        add(QStringLiteral("## Section %1").arg(n));
        add(QString());
        add(QStringLiteral("A paragraph with **bold %1**, *italic*, ~~struck~~ and `code` text, a #tag%1 and")
                .arg(n));
        add(QStringLiteral(
            "a [link](https://example.com/%1) with www.example.org and an ![image](assets/i%1.png).")
                .arg(n));
        add(QStringLiteral("Plain prose follows here to make the paragraph longer, as notes usually are."));
        add(QString());
        add(QStringLiteral("- first bullet %1").arg(n));
        add(QStringLiteral("- second bullet with `code`"));
        add(QStringLiteral("  - nested bullet"));
        add(QStringLiteral("  - [x] nested done item"));
        add(QStringLiteral("- [ ] open checklist item"));
        add(QStringLiteral("- [x] done checklist item"));
        add(QString());
        add(QStringLiteral("1. first"));
        add(QStringLiteral("2. second"));
        add(QStringLiteral("10. tenth"));
        add(QString());
        add(QStringLiteral("- [ ] Task number %1 <!-- kelvo:task:6F9619FF-8B86-D011-B42D-%2 -->")
                .arg(n, QString::number(100000000000LL + block)));
        add(QStringLiteral("- [x] Done task %1 <!-- kelvo:task:0A1B2C3D-%1 -->").arg(n));
        add(QString());
        add(QStringLiteral("> A quote with *emphasis* %1").arg(n));
        add(QStringLiteral("> > nested quote"));
        add(QString());
        add(QStringLiteral("```json"));
        add(QStringLiteral("{ \"key\": %1 }").arg(n));
        add(QStringLiteral("[1, 2, 3]"));
        add(QStringLiteral("```"));
        add(QString());
        add(QStringLiteral("    indented code %1").arg(n));
        add(QString());
        add(QStringLiteral("---"));
        add(QString());
        add(QStringLiteral("| Name | **Amount** | Link |"));
        add(QStringLiteral("|:-----|-----------:|:----:|"));
        add(QStringLiteral("| Rent %1 | `1200` | [home](https://h.example) |").arg(block % 40));
        add(QStringLiteral("| Food | 300 | |"));
        add(QString());
        add(QStringLiteral("<div class=\"note\">"));
        add(QStringLiteral("  <p>raw html %1</p>").arg(n));
        add(QStringLiteral("</div>"));
        add(QString());
        add(QStringLiteral("![Drawing](assets/drawing-%1.png)").arg(n));
        add(QString());
        add(QStringLiteral("Setext heading %1").arg(n));
        add(QStringLiteral("=============="));
        add(QString());
        add(QStringLiteral("Write to me@example.com or visit https://kelvo.example/%1 today.").arg(n));
        add(QString());
    }
    return note;
}

} // namespace kelvo::bench

namespace kelvo::bench {

// A long Markdown file as people keep them in a linked folder: a title, then
// sections of 25 lines, each a heading, prose, a list, two checklist lines, a
// fenced code block, a table of a header and three rows, and a quote. Every
// section's lines (tables included) differ from every other's, so nothing
// measured for one section serves another. With `taskMarkers`, the
// checklist lines are task lines (each with a marker of its own, which binds
// a task to it once the file's folder is linked).
inline QString generateSectionedFile(int sections, bool taskMarkers = false)
{
    QString text;
    text.reserve(qsizetype(sections) * 840 + 64);
    text += QStringLiteral("# Project log\n\n");
    for (int section = 0; section < sections; ++section) {
        const QString n = QString::number(section);
        const QString id = QStringLiteral("%1").arg(section, 12, 10, QLatin1Char('0'));
        text
            += QStringLiteral(
                "## Section %1\n"
                "\n"
                "Notes for section %1 with **bold words**, *a little emphasis* and a "
                "[link](https://example.com/%1).\n"
                "The prose goes on for another line, as notes usually do, with a few more words in it "
                "until the paragraph comes to its end.\n"
                "\n"
                "- first point of %1\n"
                "- second point with `code`\n"
                "- third point, which says a little more than the others\n"
                "\n"
                "- [ ] Follow up on %1 with the people who asked about it at the last meeting%2\n"
                "- [x] Settle the invoices of %1 before the end of the month, as agreed%3\n"
                "\n"
                "```python\n"
                "total = sum(amounts[%1:])\n"
                "print(f\"{total:>12}\", file=report)\n"
                "```\n"
                "\n"
                "| Item | Amount | Note |\n"
                "|:-----|-------:|------|\n"
                "| Rent %1 | 1200 | paid |\n"
                "| Food | %1 | weekly shopping |\n"
                "| Travel | 80 | train to %1 |\n"
                "\n"
                "> A quote for section %1, *with emphasis*, as it was said.\n"
                "\n")
                   .arg(n,
                       taskMarkers ? QStringLiteral(" <!-- kelvo:task:6F9619FF-8B86-D011-B42D-%1 -->").arg(id)
                                   : QString(),
                       taskMarkers ? QStringLiteral(" <!-- kelvo:task:0A1B2C3D-8B86-D011-B42D-%1 -->").arg(id)
                                   : QString());
    }
    return text;
}

} // namespace kelvo::bench
