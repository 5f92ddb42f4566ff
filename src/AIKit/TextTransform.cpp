/*
 * Maps each text transform to its two strings: a translated title for display and a fixed
 * identifier that does not change with the language. Both are plain switches without shared state.
 */
#include "AIKit/TextTransform.h"

#include <QCoreApplication>

namespace kelvo {

QString title(TextTransform transform)
{
    // No default case, so that a compiler can warn when a new transform has no title here.
    switch (transform) {
    case TextTransform::summarize:
        // Context and text are written as literals because Qt's translation tools collect them
        // from the source.
        return QCoreApplication::translate("TextTransform", "Summarize");
    case TextTransform::rewrite:
        return QCoreApplication::translate("TextTransform", "Improve Writing");
    case TextTransform::fixGrammar:
        return QCoreApplication::translate("TextTransform", "Fix Spelling & Grammar");
    case TextTransform::translateToEnglish:
        return QCoreApplication::translate("TextTransform", "Translate to English");
    case TextTransform::translateToSlovak:
        return QCoreApplication::translate("TextTransform", "Translate to Slovak");
    case TextTransform::formatAsMarkdown:
        return QCoreApplication::translate("TextTransform", "Format as Markdown");
    }
    return {};
}

QString identifier(TextTransform transform)
{
    switch (transform) {
    case TextTransform::summarize:
        return QStringLiteral("summarize");
    case TextTransform::rewrite:
        return QStringLiteral("rewrite");
    case TextTransform::fixGrammar:
        return QStringLiteral("fixGrammar");
    case TextTransform::translateToEnglish:
        return QStringLiteral("translateToEnglish");
    case TextTransform::translateToSlovak:
        return QStringLiteral("translateToSlovak");
    case TextTransform::formatAsMarkdown:
        return QStringLiteral("formatAsMarkdown");
    }
    // Reached only by a value outside the enumeration, which gets an empty string.
    return {};
}

} // namespace kelvo
