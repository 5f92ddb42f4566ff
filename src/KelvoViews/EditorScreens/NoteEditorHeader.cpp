/*
 * Lays out a note's title above a row with its notebook and its number of task lines, and fills
 * them from a note on request. setNote() passes the note's values through the static functions,
 * which choose the wording, and puts the results into the three lines. The task line's visibility
 * follows its text: an empty text hides it.
 */
#include "KelvoViews/EditorScreens/NoteEditorHeader.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "KelvoViews/EditorScreens/EditorHeaderLine.h"
#include "KelvoState/Sidebar/SidebarPresenter.h"
#include "MarkdownEditor/core/MarkdownTaskScanner.h"
#include "PersistenceKit/Note.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kelvo {

NoteEditorHeader::NoteEditorHeader(QWidget *parent)
    : QWidget(parent)
    , m_title(new EditorHeaderLine({}, DSFont::title(), DSColor::textPrimary(), this))
    , m_notebook(new EditorHeaderLine(QStringLiteral("book.closed"), DSFont::caption(), DSColor::textMuted(), this))
    , m_linkedTasks(new EditorHeaderLine(QStringLiteral("checkmark.square"), DSFont::caption(), std::nullopt, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 4);
    column->setSpacing(6);
    column->addWidget(m_title);
    auto *meta = new QHBoxLayout;
    meta->setSpacing(10);
    meta->addWidget(m_notebook);
    meta->addWidget(m_linkedTasks);
    // Takes up the spare width, so that the labels stay together at the leading edge.
    meta->addStretch(1);
    column->addLayout(meta);
    // No note has been set yet, so there is no count to show.
    m_linkedTasks->hide();
}

void NoteEditorHeader::setNote(const Note &note)
{
    m_title->setText(title(note.title()));
    m_notebook->setText(notebookPath(note.notebook()));
    // Every task line of the stored text counts, whether or not a task
    // record still carries its marker.
    const QString tasks = linkedTasks(MarkdownTaskScanner::scan(note.content()).size());
    m_linkedTasks->setText(tasks);
    m_linkedTasks->setVisible(!tasks.isEmpty());
}

QString NoteEditorHeader::titleText() const
{
    return m_title->text();
}

QString NoteEditorHeader::notebookText() const
{
    return m_notebook->text();
}

QString NoteEditorHeader::linkedTaskText() const
{
    // isHidden() asks only whether the label itself was hidden; isVisible() would also be false
    // while the page around it is not on screen.
    return m_linkedTasks->isHidden() ? QString() : m_linkedTasks->text();
}

QString NoteEditorHeader::title(const QString &title)
{
    return title.isEmpty() ? tr("Untitled") : title;
}

QString NoteEditorHeader::notebookPath(const Notebook *notebook)
{
    return notebook ? SidebarPresenter::pathLabel(*notebook) : tr("No notebook");
}

QString NoteEditorHeader::linkedTasks(qsizetype count)
{
    // The program ships no translations, so the two English forms are
    // chosen here rather than left to a "%n task(s)" that nothing resolves.
    if (count <= 0)
        return {};
    // A count of 0 has already returned an empty text, 1 takes the singular and 2 gives "2 linked
    // tasks".
    if (count == 1)
        return tr("1 linked task");
    return tr("%1 linked tasks").arg(count);
}

} // namespace kelvo
