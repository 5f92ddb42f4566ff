#pragma once

namespace kelvo {

// How the caret came to where it is, which decides how the selection policy
// treats a caret that lands in hidden markup.
enum class CaretMove {
    // Put there: a click, Home or End, a move up or down a line, a command,
    // the caret of a newly opened text. On a line that begins or ends with
    // hidden markup (a list item's or heading's prefix, a task line's marker
    // comment) the caret stays within the line's visible text.
    Place,
    // Home or End: placed like Place; a selection that Home or End extends
    // also stops at the line's visible text.
    LineEdge,
    // Moved one character or word to the left or right: hidden markup at a
    // line's edge is passed over as if it were the line break next to it.
    Step,
    // Carried along by a change of the text (typing, deleting, undo): the
    // caret stays where the change left it, after what was typed.
    Edit,
};

} // namespace kelvo
