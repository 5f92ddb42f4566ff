#pragma once

#include "MarkdownEditor/core/TextRange.h"

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <optional>

namespace kelvo {

class EditorTextModel;

// The editor's commands as edits of the Markdown source: wrapping the
// selection in bold or italic markers, headings, checklist and bullet
// prefixes, turning a line into a task line, embed lines, ticking a
// checkbox, and what Return and Escape do on list items and task lines.
// Every change goes through the model's host, the editor's undoable change
// path, as one undo step; the styling, hidden markup and drawing follow as
// they do for typing. Keeps no state: each call reads the model's text,
// selection and line map afresh. Without a host (no editor on screen) every
// command does nothing. Main thread only.
//
// Line commands act on the caret line: the line (its break included) that
// holds the selection's start; they replace its text and keep its break.
class EditorCommands
{
public:
    explicit EditorCommands(EditorTextModel &model)
        : m_model(model)
    { }

    // Bold ("**") and italic ("*"): wraps the selection in the marker, or
    // unwraps it when the marker ends it or stands around it; at a bare
    // caret inserts the marker twice with the caret between.
    void toggleWrap(const QString &marker);
    // Heading levels 1 to 6; 0 (or less) for body text.
    void setHeading(int level);
    void toggleChecklist();
    void toggleBullet();
    // The caret line becomes a task line with a new marker id, keeping its
    // text (and a checklist item's state); headings, numbered items and
    // other kinds of line stay as they are.
    void convertLineToTask();
    // Writes "![alt](path)" on a line of its own after the caret line.
    void insertEmbed(const QString &path, const QString &alt);
    // Flips the checkbox of the checklist item or task line that starts at
    // linePosition; the selection stays.
    void toggleCheckbox(int linePosition);
    // The marker id of the task line that starts at linePosition, if it is
    // one.
    std::optional<QString> taskMarkerAt(int linePosition) const;

    // Return: continues a checklist, bullet, numbered or task line, or
    // clears an empty item; false lets the editor insert a plain line break.
    bool handleNewline();
    // Shift+Return: a plain line break ("\n") where the selection is, which
    // continues no list; on a task line it goes after the line, which it
    // never splits (the marker comment must stay at the title's end).
    bool handleLineBreak();
    // Escape: removes the text of a task line whose title is empty; false
    // lets the editor handle the key.
    bool handleCancel();

    // The heading form of a line: any "#" prefix of one to six "#" and a
    // blank removed, then level "#" and a blank added (none for level <= 0).
    static QString headingLine(QStringView line, int level);
    // A line with its checklist prefix removed, or turned into (or given)
    // an open checklist item.
    static QString toggleChecklistPrefix(QStringView line);
    // A new task line's marker id: a new UUID in upper-case letters.
    static QString newMarkerId();
    // The marker comment that ends a task line.
    static QString markerComment(const QString &id);

private:
    struct CaretLine
    {
        TextRange paragraph; // its break included
        QString text; // without its break
    };
    CaretLine caretLine() const;
    void replaceLine(const CaretLine &line, const QString &text);
    bool clearLine(int start, const QString &text);
    bool hasHost() const;

    EditorTextModel &m_model;
};

} // namespace kelvo
