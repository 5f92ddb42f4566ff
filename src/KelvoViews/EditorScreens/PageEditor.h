#pragma once

class QWidget;

namespace kelvo {

class EditorScreenHost;
class MarkdownDocument;
class MarkdownEditorView;
class WorkspaceState;

// The Markdown editor as both editor pages place it over the workspace's
// open document: driven by the workspace's editor controller, with the task
// cards of its task lines from the workspace and tag links (Ctrl+click)
// showing the tag's tasks. `host` is the page, which answers the editor's
// questions (drawings, pastes) and takes its other signals itself.
//
// The document and the page must outlive the editor (the pages drop the
// editor when the workspace replaces the document, and before they go).
MarkdownEditorView *makePageEditor(
    WorkspaceState &workspace, MarkdownDocument *document, EditorScreenHost &host, QWidget *parent);

} // namespace kelvo
