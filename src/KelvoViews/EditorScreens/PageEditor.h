#pragma once

#include "MarkdownEditor/view/EditorCallbacks.h"

class QWidget;

namespace kelvo {

class MarkdownDocument;
class MarkdownEditorView;
class WorkspaceState;

// The Markdown editor as both editor pages place it over the workspace's
// open document: driven by the workspace's editor controller, with the task
// cards of its task lines from the workspace, a failed delayed save reported
// in the workspace's lastErrorMessage, tag links (Ctrl+click) showing the
// tag's tasks, drawings told from images by the workspace, and pasted images
// inserted through the workspace (pasteClipboardImages). `callbacks` carries
// what differs between the pages; the four named here are filled in only
// where the caller left them empty.
//
// The document must outlive the editor (the pages drop the editor when the
// workspace replaces the document).
MarkdownEditorView *makePageEditor(
    WorkspaceState &workspace, MarkdownDocument *document, EditorCallbacks callbacks, QWidget *parent);

} // namespace kelvo
