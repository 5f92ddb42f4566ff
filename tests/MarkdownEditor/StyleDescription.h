/*
 * Turns text attributes, style runs and line maps into compact strings, so that results can be
 * compared or printed as plain text. The overloads build on one another: a run ends with the text
 * of its attributes, and a map lists its lines, links and tables through the same notation. Ranges
 * are written as location+length throughout.
 */
#pragma once

#include "DumpFile.h"

#include "MarkdownEditor/core/LineMap.h"
#include "MarkdownEditor/core/StyleRun.h"

#include <QtCore/QStringList>

// Short texts for attributes and runs, for tables of cases and dumps.
namespace kelvo::testing {

inline QString fontName(EditorFont font)
{
    // The enum's numeric value is the index, so the entries must keep the order of EditorFont, and
    // a new enumerator needs its name at the matching place.
    static const char *names[] = { "Body", "Mono", "H1", "H2", "H3", "H4", "H5", "H6", "Bold", "Italic",
                                   "Medium", "DigitsMedium", "Concealed" };
    return QString::fromLatin1(names[int(font)]);
}

inline QString colorName(EditorColor color)
{
    // Indexed like the font names, by the numeric value of EditorColor.
    static const char *names[] = { "primary", "secondary", "muted", "accent", "textAccent", "tagBackground",
                                   "codeBackground", "codeBorder", "quoteBar", "clear" };
    return QString::fromLatin1(names[int(color)]);
}

inline QString describe(const TextAttributes &a)
{
    // Parts come in a fixed order and unset attributes add nothing, so empty attributes give an
    // empty string.
    QStringList parts;
    // Hidden markup is "concealed@start"; its font and colour are named only
    // where something else replaced them.
    const bool concealed = a.has(TextAttributes::Concealed);
    if (concealed)
        parts << QStringLiteral("concealed@%1").arg(a.concealedStart);
    // Concealed text at 4 with the Concealed font and Clear colour gives just "concealed@4"; with
    // the Mono font it gives "concealed@4 font=Mono".
    if (a.has(TextAttributes::Font) && !(concealed && a.font == EditorFont::Concealed))
        parts << QStringLiteral("font=") + fontName(a.font);
    if (a.has(TextAttributes::Foreground) && !(concealed && a.foreground == EditorColor::Clear))
        parts << QStringLiteral("fg=") + colorName(a.foreground);
    if (a.has(TextAttributes::Background))
        parts << QStringLiteral("bg=") + colorName(a.background);
    // Set to false reads the same as not set, here and for strikethrough.
    if (a.has(TextAttributes::Underline) && a.underline)
        parts << QStringLiteral("underline");
    if (a.has(TextAttributes::Strikethrough) && a.strikethrough)
        parts << QStringLiteral("strike");
    if (a.has(TextAttributes::Link))
        parts << QStringLiteral("link=") + a.link.toString();
    if (a.has(TextAttributes::Paragraph)) {
        const ParagraphStyle &p = a.paragraph;
        parts << QStringLiteral("para(%1,%2,%3,%4,%5,%6)")
                     .arg(p.lineSpacing)
                     .arg(p.spacingBefore)
                     .arg(p.spacingAfter)
                     .arg(p.firstLineHeadIndent)
                     .arg(p.headIndent)
                     .arg(p.tailIndent);
    }
    return parts.join(u' ');
}

inline QString describe(const StyleRun &run)
{
    // A concealing run at 3 of length 5 starts "3+5* ". The attributes go in last because a link
    // in them may hold a percent sequence such as %20, which a later arg() would take for a
    // placeholder.
    return QStringLiteral("%1+%2%3 %4")
        .arg(run.range.location)
        .arg(run.range.length)
        .arg(run.isConcealment ? QStringLiteral("*") : QString())
        .arg(describe(run.attributes));
}

// What the line map says of one line, as text (the hashes of the lines hold
// only within one run of the program).
inline QString describe(const LineMap::Line &line)
{
    // The unit separator between the signature's fields is unprintable, so a bar replaces it.
    QString kind = LineMap::signature(line.kind).replace(QChar(0x1F), u'|');
    if (const auto *fence = std::get_if<LineMap::CodeFence>(&line.kind))
        kind += QStringLiteral(" block %1+%2").arg(fence->blockRange.location).arg(fence->blockRange.length);
    else if (const auto *code = std::get_if<LineMap::CodeLine>(&line.kind))
        kind += QStringLiteral(" block %1+%2").arg(code->blockRange.location).arg(code->blockRange.length);
    else if (const auto *row = std::get_if<LineMap::TableRow>(&line.kind))
        kind += QStringLiteral(" group %1+%2").arg(row->groupRange.location).arg(row->groupRange.length);
    return QStringLiteral("line %1+%2 #%3 %4")
        .arg(line.paragraphRange.location)
        .arg(line.paragraphRange.length)
        .arg(line.contentHash)
        .arg(kind);
}

inline QString describe(const TableInfo &table)
{
    // Rows are given by their start only, as in "table 0+30 rows 0,10,20".
    QStringList rows;
    for (const TableLayout::Row &row : table.rows)
        rows << QString::number(row.location);
    return QStringLiteral("table %1+%2 rows %3")
        .arg(table.groupRange.location)
        .arg(table.groupRange.length)
        .arg(rows.join(u','));
}

// Everything the line map says, line by line, as text.
inline QStringList describeMap(const LineMap &map)
{
    QStringList lines;
    for (const LineMap::Line &line : map.lines)
        lines << describe(line);
    for (const TextRange link : map.linkRanges)
        lines << QStringLiteral("link %1+%2").arg(link.location).arg(link.length);
    for (const TableInfo &table : map.tables)
        lines << describe(table);
    // Added unconditionally, so a map without lines, links or tables still gives one entry.
    lines << QStringLiteral("length %1").arg(map.sourceLength);
    return lines;
}

} // namespace kelvo::testing
