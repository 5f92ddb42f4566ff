#pragma once

#include <QString>

namespace kelvo {

// Texts a model returns are data. Before one can become a task title or a
// line of a note, what could break the note's structure is taken out: a line
// break would start a new line, and "<!--" or "-->" could open, close or forge
// the marker comment that binds a task line to its task. The reply records
// apply these when they are decoded, so every consumer gets clean texts.
namespace AIModelText {

// Every line break (CR LF, CR, LF, U+0085, U+2028, U+2029, vertical tab,
// form feed) becomes one space; every "<!--" and "-->" is removed. Nothing
// else changes: spaces stay, nothing is trimmed.
QString cleanTitle(const QString &title);

// A note body keeps its lines; only "<!--" and "-->" are removed.
QString cleanMarkdown(const QString &markdown);

} // namespace AIModelText

} // namespace kelvo
