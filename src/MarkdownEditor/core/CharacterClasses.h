#pragma once

#include <QtCore/QChar>
#include <QtCore/QStringView>

// The character classes that the Markdown line patterns are written in. They
// follow the regular-expression semantics the patterns were defined with, so
// that the hand-written matchers here give the same answers.
namespace kelvo::chars {

// "\s": tab, line feed, form feed, carriage return and every separator
// (space, line and paragraph separators, the no-break space included).
inline bool isPatternSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u == ' ' || u == '\t' || u == '\n' || u == '\f' || u == '\r';
    const auto category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

// The characters "." does not match.
inline bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Blanks and tabs: the white space that table cells and rows are trimmed of
// (tab and every space separator, no line terminators).
inline bool isBlankOrTab(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u == ' ' || u == '\t';
    return c.category() == QChar::Separator_Space;
}

// The text without blanks and tabs at either end.
inline QStringView trimmedBlanksAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlankOrTab(text[start]))
        ++start;
    while (end > start && isBlankOrTab(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

} // namespace kelvo::chars
