#pragma once

#include <QString>
#include <array>

namespace kelvo {

// The text transforms the user picks from, in menu order.
enum class TextTransform {
    summarize,
    rewrite,
    fixGrammar,
    translateToEnglish,
    translateToSlovak,
    formatAsMarkdown
};

inline constexpr std::array<TextTransform, 6> allTextTransforms { TextTransform::summarize,
    TextTransform::rewrite, TextTransform::fixGrammar, TextTransform::translateToEnglish,
    TextTransform::translateToSlovak, TextTransform::formatAsMarkdown };

// The title in menus and sheets ("Summarize", "Improve Writing", ...).
QString title(TextTransform transform);
// The case name ("summarize", "fixGrammar", ...), where a textual identifier
// of a transform is needed (action identifiers).
QString identifier(TextTransform transform);

} // namespace kelvo
