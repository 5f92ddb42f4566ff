#pragma once

#include <QWidget>

namespace kelvo {

class EditorHeaderLine;
class Note;
class Notebook;

// The header above a note's editor: the note's title in large bold type,
// and under it the path of its notebook and, when its text holds task
// lines, how many ("2 linked tasks") in the accent's colour.
//
// The header shows what it was last given; its page hands it the note again
// whenever records change. Main thread only.
class NoteEditorHeader final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteEditorHeader)

public:
    explicit NoteEditorHeader(QWidget *parent = nullptr);

    // Reads the note's title, stored text and notebook now.
    void setNote(const Note &note);

    QString titleText() const;
    QString notebookText() const;
    // Empty while the label is hidden.
    QString linkedTaskText() const;

    // The title as shown: "Untitled" for an empty title; blanks are kept.
    static QString title(const QString &title);
    // The notebook's names from the top-level notebook down, joined by
    // " › "; "No notebook" without one.
    static QString notebookPath(const Notebook *notebook);
    // "1 linked task", "2 linked tasks"; empty for none.
    static QString linkedTasks(qsizetype count);

private:
    EditorHeaderLine *m_title = nullptr; // child
    EditorHeaderLine *m_notebook = nullptr; // child
    EditorHeaderLine *m_linkedTasks = nullptr; // child
};

} // namespace kelvo
