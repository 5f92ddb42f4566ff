#pragma once

#include <QString>
#include <QStringView>

namespace kelvo {

// The text of an API key as the user pastes it. Keys are printable ASCII, but
// a copy from a web page or a document brings along what cannot be seen: a
// non-breaking space, a zero-width space, a byte order mark, a line break.

// True for a code point that shows no mark of its own: white space of every
// kind (line and paragraph breaks too), control and format characters (zero
// width space and joiners, direction marks, the byte order mark, the soft
// hyphen) and halves of a surrogate pair that stand alone.
bool isInvisibleInKey(char32_t codePoint);

// `text` without the invisible characters at either end.
QString trimmedAPIKey(QStringView text);

// True for a character that provider keys are made of: printable ASCII,
// "!" to "~".
bool isKeyCharacter(char32_t codePoint);

// True when `text`, trimmed of the invisible characters at its ends, holds
// any other character: white space or an invisible character inside it, and
// also a character that shows no mark yet is no white space (a Hangul filler,
// a combining grapheme joiner, a variation selector) or any other character
// beyond printable ASCII.
bool hasNonKeyCharacter(QStringView text);

} // namespace kelvo
