#pragma once

#include <QString>

namespace kelvo {

// Lengths and cuts of texts that go to a model, counted in user-perceived
// characters (grapheme clusters), so that a cut never splits an accented
// letter, an emoji or a line's CR LF.
namespace AITextLimits {

qsizetype characterCount(const QString &text);
// The first `limit` user-perceived characters of `text`; all of it when
// shorter, the empty text for a limit of zero or less.
QString firstCharacters(const QString &text, qsizetype limit);

} // namespace AITextLimits

} // namespace kelvo
