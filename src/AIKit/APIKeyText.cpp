/*
 * Judges and trims key text by Unicode code point rather than by QChar, since some invisible
 * characters take two code units. The two helpers read one code point forwards or backwards,
 * trimmedAPIKey uses them to walk in from both ends, and hasNonKeyCharacter then checks what is
 * left.
 */
#include "AIKit/APIKeyText.h"

#include <QChar>

#include <utility>

namespace kelvo {

namespace {

// The code point that starts at `at`, and the number of code units it takes.
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype at)
{
    const QChar first = text[at];
    // The bounds are tested before the next unit is read. A half without its partner is returned
    // as it is, with length 1, and isInvisibleInKey then sees it as a surrogate.
    if (first.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return { QChar::surrogateToUcs4(first, text[at + 1]), 2 };
    return { first.unicode(), 1 };
}

// The code point that ends before `end`, and the number of code units it takes.
std::pair<char32_t, qsizetype> codePointBefore(QStringView text, qsizetype end)
{
    const QChar last = text[end - 1];
    if (last.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate())
        return { QChar::surrogateToUcs4(text[end - 2], last), 2 };
    return { last.unicode(), 1 };
}

} // namespace

bool isInvisibleInKey(char32_t codePoint)
{
    if (QChar::isSpace(codePoint))
        return true;
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString trimmedAPIKey(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size()) {
        const auto [codePoint, length] = codePointAt(text, start);
        if (!isInvisibleInKey(codePoint))
            break;
        start += length;
    }
    qsizetype end = text.size();
    // For text that is all invisible, start has already reached the end; this loop doesn't run and
    // the slice is empty.
    while (end > start) {
        const auto [codePoint, length] = codePointBefore(text, end);
        if (!isInvisibleInKey(codePoint))
            break;
        end -= length;
    }
    return text.sliced(start, end - start).toString();
}

bool isKeyCharacter(char32_t codePoint)
{
    return codePoint >= U'!' && codePoint <= U'~';
}

bool hasNonKeyCharacter(QStringView text)
{
    // Trims for itself, so raw text may be passed. "ab cd" gives true because of the inner space;
    // empty text gives false.
    const QString key = trimmedAPIKey(text);
    for (qsizetype at = 0; at < key.size();) {
        const auto [codePoint, length] = codePointAt(key, at);
        if (!isKeyCharacter(codePoint))
            return true;
        at += length;
    }
    return false;
}

} // namespace kelvo
