#pragma once

#include "MarkdownEditor/core/TextRange.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <optional>

namespace kelvo {

// The selected text of the editor and where it stands (UTF-16 offsets).
struct EditorSelection
{
    QString text;
    TextRange range;
    friend bool operator==(const EditorSelection &, const EditorSelection &) = default;
};

// What an open editor offers the controller. Implemented by the editor's
// coordinator.
class MarkdownDocument;

class EditorCommandTarget
{
public:
    virtual ~EditorCommandTarget();
    // The document whose text the editor shows and edits; null for a
    // target that edits none (a test's recorder).
    virtual const MarkdownDocument *editedDocument() const { return nullptr; }
    virtual void toggleWrap(const QString &marker) = 0;
    virtual void setHeading(int level) = 0;
    virtual void toggleChecklist() = 0;
    virtual void toggleBullet() = 0;
    virtual void convertLineToTask() = 0;
    virtual void insertEmbed(const QString &path, const QString &alt) = 0;
    // Switches raw Markdown on or off and restyles the whole text.
    virtual void setRawMode(bool raw) = 0;
    virtual void restyleAll() = 0;
    virtual std::optional<EditorSelection> currentSelection() const = 0;
    virtual bool replaceExpectedText(const QString &expected, TextRange range, const QString &replacement)
        = 0;
    virtual void appendText(const QString &text) = 0;
};

// The one handle through which the workspace, the menus and the AI actions
// drive the editor that is open: formatting, headings, task lines, embeds,
// raw Markdown, the selection, and replacements guarded by the text they
// expect. The controller owns no text and no view; it forwards to the
// attached editor, which it does not keep alive. Without an editor every
// operation does nothing (the raw flag still flips) and the queries answer
// none or false. Every change is one undoable edit of the editor, on the
// same path as typing. Made once by the workspace; main thread only.
class EditorController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorController)
    Q_PROPERTY(bool rawMarkdown READ isRawMarkdown NOTIFY rawMarkdownChanged)

public:
    explicit EditorController(QObject *parent = nullptr);
    ~EditorController() override;

    // Attaches an editor, replacing any earlier one; lifetime is the object
    // whose destruction detaches it. The editor takes over the raw flag, so
    // that it shows what the flag (and the toolbar) says.
    void attach(EditorCommandTarget *target, QObject *lifetime);
    // Detaches the attached editor when its lifetime object is `owner` or
    // lies within it (in its tree of children): a page that leaves the
    // screen before it is destroyed takes its editor out of reach of the
    // commands at once. Another editor stays attached.
    void releaseEditorWithin(const QObject *owner);
    bool hasEditor() const { return target() != nullptr; }
    // Whether an editor is attached and shows this very document.
    bool isEditing(const MarkdownDocument *document) const;

    bool isRawMarkdown() const { return m_rawMarkdown; }
    void toggleRawMarkdown();

    void toggleBold();
    void toggleItalic();
    // 1, 2 or 3 for the heading levels, 0 for body text.
    void toggleHeading(int level);
    void toggleChecklist();
    void toggleBullet();
    void convertLineToTask();
    void insertEmbed(const QString &alt, const QString &path);
    void restyle();

    // The selected text and its range; none for a bare caret or without an
    // editor.
    std::optional<EditorSelection> currentSelection() const;
    // Replaces range with replacement when the text there still reads
    // expected (a precomposed and a decomposed accent count as the same);
    // false, and nothing changed, when it does not or there is no editor.
    bool replaceText(const QString &expected, TextRange range, const QString &replacement);
    // Appends text as a block of its own at the end: after a line break when
    // the text does not end with one, followed by a line break.
    void appendText(const QString &text);

Q_SIGNALS:
    void rawMarkdownChanged(bool raw);
    // An editor was attached, or the attached one went away: what
    // hasEditor() says may have changed.
    void editorChanged();

private:
    EditorCommandTarget *target() const { return m_lifetime ? m_target : nullptr; }

    bool m_rawMarkdown = false;
    EditorCommandTarget *m_target = nullptr; // valid while m_lifetime lives
    QPointer<QObject> m_lifetime;
};

} // namespace kelvo
