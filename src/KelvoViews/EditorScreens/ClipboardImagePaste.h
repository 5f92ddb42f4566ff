#pragma once

class QMimeData;

namespace kelvo {

class WorkspaceState;

// The paste hook of both editor pages: inserts what the clipboard holds as
// images into the open document through the workspace, or declines so that
// the editor pastes text as usual. Image files copied in the file manager
// come first (each with its own name as alt text, in the clipboard's order;
// other files are ignored), then a picture (alt "Pasted image", PNG).
// Returns whether it inserted anything. Main thread only.
bool pasteClipboardImages(WorkspaceState &workspace);
bool pasteClipboardImages(WorkspaceState &workspace, const QMimeData *mimeData);

} // namespace kelvo
