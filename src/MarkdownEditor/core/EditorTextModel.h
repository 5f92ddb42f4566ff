#pragma once

#include "MarkdownEditor/core/AttributeStore.h"
#include "MarkdownEditor/core/CaretMove.h"
#include "MarkdownEditor/core/EditorTheme.h"
#include "MarkdownEditor/core/LineMap.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <memory>

namespace kelvo {

class EditorHost;
class RestyleEngine;
class RevealController;
class SelectionPolicy;

// The widget-free half of one Markdown editor: a mirror of the editor's text
// with its selection, the attribute store that styles it, the theme, raw
// Markdown mode, and the restyle engine, reveal controller and selection
// policy that act on them. The editor widget feeds every change of its text
// and selection in here, lays its text out with attributes(), and carries out
// what the policies decide through its EditorHost.
//
// The change path, in order: willChangeText() before the text changes,
// replaceText() with the change, textDidChange() after it (which restyles the
// changed lines and updates the reveal). A whole new text goes through
// setText(). Main thread only.
class EditorTextModel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorTextModel)

public:
    explicit EditorTextModel(EditorTheme theme = EditorTheme(), QObject *parent = nullptr);
    ~EditorTextModel() override;

    // The editor widget; not owned, may be null (then the policies, which
    // act through it, do nothing).
    void setHost(EditorHost *host) { m_host = host; }
    EditorHost *host() const { return m_host; }

    const QString &text() const { return m_text; }
    int length() const { return int(m_text.size()); }
    TextRange selection() const { return m_selection; }
    const EditorTheme &theme() const { return m_theme; }
    const AttributeStore &attributes() const { return m_attributes; }
    AttributeStore &attributes() { return m_attributes; }
    // The attributes newly typed text starts with, until the next restyle.
    const TextAttributes &typingAttributes() const { return m_typingAttributes; }
    void setTypingAttributes(const TextAttributes &attributes) { m_typingAttributes = attributes; }

    bool isRawMode() const { return m_rawMode; }
    // Switching restyles the whole text.
    void setRawMode(bool raw);

    // A whole new text (a new document, or the document replaced from
    // outside): the old styling is dropped and everything is restyled.
    void setText(const QString &text);
    void willChangeText();
    void replaceText(TextRange range, const QString &replacement);
    void textDidChange();
    // The editor's selection changed: the selection policy adjusts it (through
    // the host) as `move` asks, then the reveal follows.
    void selectionDidChange(TextRange selection, CaretMove move = CaretMove::Place);
    // Backspace and Delete: true when the selection policy handled them.
    bool deleteBackward();
    bool deleteForward();

    // The current line map (one parse per change of the text).
    std::shared_ptr<const LineMap> lineMap();

    RestyleEngine &restyler();
    RevealController &reveal();
    SelectionPolicy &selectionPolicy();

Q_SIGNALS:
    // Attributes changed over range (of the current text): lay it out again.
    void attributesChanged(kelvo::TextRange range);

private:
    void styleAroundSelection();

    EditorTheme m_theme;
    EditorHost *m_host = nullptr;
    QString m_text;
    TextRange m_selection;
    AttributeStore m_attributes;
    TextAttributes m_typingAttributes;
    bool m_rawMode = false;
    std::unique_ptr<RestyleEngine> m_restyler;
    std::unique_ptr<RevealController> m_reveal;
    std::unique_ptr<SelectionPolicy> m_selectionPolicy;
};

} // namespace kelvo

Q_DECLARE_METATYPE(kelvo::TextRange)
