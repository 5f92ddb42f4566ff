#pragma once

#include "MarkdownEditor/core/TextAttributes.h"
#include "MarkdownEditor/core/TextRange.h"

namespace kelvo {

// One piece of styling: attributes to add over a range of the text. A run of
// the rendered presentation (isConcealment: hidden markup, list, quote, code
// and task line layout, hashtag colours) is left out in raw Markdown mode; a
// run that hides markup is also left out where it meets a revealed range.
// The other runs apply in every mode.
struct StyleRun
{
    TextRange range;
    TextAttributes attributes;
    bool isConcealment = false;
};

} // namespace kelvo
