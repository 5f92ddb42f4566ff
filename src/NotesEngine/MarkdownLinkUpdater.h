#pragma once

#include "NotesEngine/LinkEdit.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Keeps relative Markdown links working when a file or folder inside a linked
// folder moves. Works on text only: it reads through a function the caller
// hands in and writes nothing. Stateless; synchronous on the caller's thread.
//
// A link is any match of `[text](target)` whose target holds no blank and no
// ")" (an image, "![alt](target)", the same), outside code spans, code
// blocks and raw HTML, where such text is no link. Links with a title after
// the target are never touched, and neither are targets that begin with "#"
// (an anchor), "/" (an absolute path) or a URI scheme ("https:", "mailto:",
// "tel:": letters, digits, "+", "-" and "." before a colon), or hold "://".
// A target is read the way CommonMark and a browser read it: backslash escapes
// and angle brackets first, then its path ends at the first "?" or "#" (the
// query and fragment stay as written), and the path is percent-decoded (kept
// as written when that fails) and taken relative to the file's folder.
//
// A path this writes is percent-encoded where it would otherwise read
// differently: "%", "#", "?", blanks and other white space, control
// characters, the characters ( ) < > \ ` and a colon that would make its
// first segment a scheme ("My Notes/c#1.md" is written "My%20Notes/c%231.md"),
// so that it still parses as the same path and is found again by the next
// move.
namespace kelvo::MarkdownLinkUpdater {

// Reads a file's text; none when it cannot be read (the file is then left
// out). A read function that also gives none for text read with repairs
// (CoordinatedFile::FileText::repaired) keeps such files out of the edits;
// otherwise their edits are refused when written.
using ReadFunction = std::function<std::optional<QString>(const QString &path)>;

// Before a move of `oldPath` to `newPath` inside the folder `rootPath`: the
// new text of every other Markdown file below the root (hidden files and
// folders left out, asset folders included, symbolic links not followed)
// whose links resolve exactly (letter case included) to `oldPath`, with those
// links pointing at `newPath`. Links to items inside a moved folder are not
// rewritten, only links to the folder itself; a file inside a moved folder
// gets them leading from where it will be. Files come in the walk's order
// (depth first, names in plain text order); files without such links give
// nothing.
QList<LinkEdit> edits(
    const QString &rootPath, const QString &oldPath, const QString &newPath, const ReadFunction &read);

// After a file moved from the folder `oldDirectory` to `newDirectory`: its
// text with every relative link target rewritten to lead from the new folder
// to where it led from the old one. Every such target comes out in normal form
// ("./z.md" becomes "../a/z.md" rather than staying as written), including
// ones whose meaning did not change. Assets are not moved with the file, so
// "assets/x.png" now leads back into the old folder's assets.
QString rebaseLinks(const QString &text, const QString &oldDirectory, const QString &newDirectory);

} // namespace kelvo::MarkdownLinkUpdater
