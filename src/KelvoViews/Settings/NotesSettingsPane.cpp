/*
 * Lets the user choose the notebook for new notes and manage the linked folders. Both lists are
 * rebuilt whole from their sources: the picker from a live query and the stored setting, the
 * folder rows from the linked folders state. User choices are written only to those sources, whose
 * change signals lead back to showNotebooks() and showFolders(), so the widgets hold no state of
 * their own that must be kept in step.
 */
#include "KelvoViews/Settings/NotesSettingsPane.h"

#include "DesignSystem/DSCentredOpening.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSGroupedForm.h"
#include "DesignSystem/DSTextLabel.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/Settings/LinkedFolderSettingsRow.h"
#include "PersistenceKit/LiveQuery.h"
#include "PersistenceKit/Notebook.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {

// The query keeps the notebooks without a parent, sorted by name. The context, settings and linked
// folders are used without a null check, so the environment must supply them; the workspace may be
// null.
NotesSettingsPane::NotesSettingsPane(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_rootNotebooks(std::make_unique<LiveQuery<Notebook>>(*environment.context,
          FetchDescriptor<Notebook> { [](const Notebook &notebook) { return notebook.parent() == nullptr; },
              { SortDescriptor<Notebook>::by(&Notebook::name) } }))
{
    QVBoxLayout *form = DSGroupedForm::makeLayout(this);

    DSFormSection *notebooks = DSGroupedForm::addSection(form, QString(), QString(), this);
    m_notebookPicker = new QComboBox(notebooks);
    m_notebookPicker->setObjectName(QStringLiteral("defaultNotebook"));
    m_notebookPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_notebookPicker->setMaximumWidth(220);
    notebooks->addRow(tr("Default notebook for new notes"), m_notebookPicker);

    m_foldersSection = DSGroupedForm::addSection(form, tr("Linked folders"),
        tr("Markdown link updates across multiple files always go through review with undo — fixed behaviour, "
           "not a switch. The app writes no hidden metadata into linked folders."), this);
    m_emptyText = new DSTextLabel(tr("No linked folders. Linked folders appear as note roots in the sidebar; "
                                     "files are edited in place, never imported."),
        font(), DSColor::textSecondary(), m_foldersSection);
    m_emptyText->setObjectName(QStringLiteral("noLinkedFolders"));
    m_emptyText->setWordWrap(true);
    m_emptyText->setContentsMargins(0, 7, 0, 7);
    m_foldersSection->addWidget(m_emptyText);
    auto *addRow = new QWidget(m_foldersSection);
    auto *addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(0, 4, 0, 4);
    m_addButton = new QPushButton(tr("Add Linked Folder…"), addRow);
    m_addButton->setObjectName(QStringLiteral("addLinkedFolder"));
    addLayout->addWidget(m_addButton);
    addLayout->addStretch(1);
    m_foldersSection->addWidget(addRow);
    form->addStretch(1);

    connect(m_notebookPicker, &QComboBox::activated, this, [this](int index) {
        // The automatic entry carries a null id, which is stored as no choice at all rather than
        // as an id.
        const QUuid id = m_notebookPicker->itemData(index).toUuid();
        m_environment.settings->setDefaultNotebookID(id.isNull() ? std::nullopt : std::optional<QUuid>(id));
    });
    connect(m_environment.settings, &AppSettings::defaultNotebookIDChanged, this, &NotesSettingsPane::showNotebooks);
    connect(m_rootNotebooks.get(), &LiveQueryBase::resultsChanged, this, &NotesSettingsPane::showNotebooks);
    connect(m_addButton, &QPushButton::clicked, this, &NotesSettingsPane::showFolderPicker);
    connect(m_environment.linkedFolders, &LinkedFoldersState::foldersChanged, this, &NotesSettingsPane::showFolders);
    // The signals above report later changes only, so both lists are filled once by hand. This
    // comes last because the two methods use the widgets made above.
    showNotebooks();
    showFolders();
}

NotesSettingsPane::~NotesSettingsPane() = default;

QFileDialog *NotesSettingsPane::folderPicker() const
{
    return m_folderPicker;
}

void NotesSettingsPane::showFolderPicker()
{
    // One picker at a time. The dialog deletes itself on closing, which clears the QPointer and
    // lets the next click open a new one.
    if (m_folderPicker)
        return;
    auto *dialog = new QFileDialog(window(), tr("Add Linked Folder"));
    // Without a workspace the picker starts in the home folder.
    dialog->setDirectory(
        m_environment.workspace ? m_environment.workspace->linkFolderDirectory() : QDir::homePath());
    DSCentredOpening::attach(dialog);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // fileSelected, not urlSelected: Qt's own dialog emits only the former.
    connect(dialog, &QFileDialog::fileSelected, this,
        [this](const QString &folder) { m_environment.linkedFolders->linkFolder(QUrl::fromLocalFile(folder)); });
    m_folderPicker = dialog;
    // open() doesn't wait for the user: the choice arrives through fileSelected, and a cancelled
    // dialog links nothing.
    dialog->open();
}

void NotesSettingsPane::showNotebooks()
{
    // Refilling changes the current index from code, which doesn't emit activated(), so a rebuild
    // never overwrites the stored choice.
    m_notebookPicker->clear();
    m_notebookPicker->addItem(tr("First notebook (automatic)"), QUuid());
    for (const Notebook *notebook : m_rootNotebooks->results())
        m_notebookPicker->addItem(notebook->name(), notebook->id());
    // No stored choice is looked up as a null id and so finds the automatic entry at index 0. An
    // id that isn't in the list makes findData() return -1.
    const std::optional<QUuid> &chosen = m_environment.settings->defaultNotebookID();
    // A stored id of a notebook that is gone or nested selects nothing.
    m_notebookPicker->setCurrentIndex(m_notebookPicker->findData(chosen ? *chosen : QUuid()));
}

void NotesSettingsPane::showFolders()
{
    // The old rows go once the event loop turns: a row's own confirmation
    // may be what unlinked its folder.
    for (LinkedFolderSettingsRow *row : std::as_const(m_folderRows)) {
        // Deletion waits for the event loop, so the old rows are hidden now; otherwise they would
        // show beside their replacements until then.
        row->hide();
        row->deleteLater();
    }
    m_folderRows.clear();
    const QList<LinkedFolder> &folders = m_environment.linkedFolders->folders();
    // The text is hidden, not removed, because its place in the section is what the new rows are
    // positioned by.
    m_emptyText->setVisible(folders.isEmpty());
    // Above the button, in the state's order.
    int at = m_foldersSection->rows().indexOf(m_emptyText) + 1;
    // Each insertion moves the position on by one: with the text at 0, the first folder goes to 1
    // and the second to 2, and the button's row is pushed down below them.
    for (const LinkedFolder &folder : folders) {
        auto *row = new LinkedFolderSettingsRow(*m_environment.linkedFolders, folder, m_foldersSection);
        m_foldersSection->insertWidget(at++, row);
        m_folderRows.append(row);
    }
}

} // namespace kelvo
