/*
 * Shows one linked folder as a header line with two buttons, a Git switch and an asset folder
 * choice, all built once from a copy of the folder. The static helpers turn that copy into the
 * path and status texts and need no widget. User actions go out to the linked folders state by the
 * folder's id, and nothing here refreshes the widgets afterwards: new values appear when the row
 * is replaced. Removal takes a detour through a confirmation that belongs to the window.
 */
#include "KelvoViews/Settings/LinkedFolderSettingsRow.h"

#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbolView.h"
#include "DesignSystem/DSTextLabel.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoViews/ViewKit/ElidedLabel.h"
#include "KelvoViews/ViewKit/UnlinkFolderQuestion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {

const QStringList &LinkedFolderSettingsRow::assetFolderNames()
{
    static const QStringList names { QStringLiteral("assets"), QStringLiteral(".attachments") };
    return names;
}

QString LinkedFolderSettingsRow::displayPath(const LinkedFolder &folder, const QString &homePath)
{
    // Without a root path there is nothing to shorten, so the name stands in for it.
    if (!folder.rootPath)
        return folder.displayName;
    const QString &path = *folder.rootPath;
    QString home = homePath;
    // Trailing slashes would break the component test below: "/home/ann/" becomes "/home/ann". The
    // size check keeps a lone "/", which is then turned away.
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    // Only a leading home folder, and only as a whole path component: the
    // home /home/ann must not make /home/anna/x read "~a/x".
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // The path starts with the home folder and differs from it, so it is longer and at() stays in
    // range. For "/home/ann/Notes" and "/home/ann", at(9) is the slash and mid(9) gives "/Notes",
    // hence "~/Notes".
    if (path.startsWith(home) && path.at(home.size()) == QLatin1Char('/'))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

int LinkedFolderSettingsRow::markdownFileCount(const QList<FolderItem> &items)
{
    int count = 0;
    // Each item that isn't Markdown counts as the sum of its children, so one without children
    // adds 0. A folder with two notes and a subfolder with one gives 2 + 1 = 3.
    for (const FolderItem &item : items)
        count += item.kind == FolderItem::Kind::markdown ? 1 : markdownFileCount(item.children);
    return count;
}

QString LinkedFolderSettingsRow::statusLine(const LinkedFolder &folder)
{
    // A missing folder gets this text alone; its Git flag and file count are not shown.
    if (folder.isMissing())
        return tr("Folder can't be found — relink or remove it");
    QStringList parts;
    if (folder.isGitRepository)
        parts.append(tr("Git repository"));
    parts.append(QString::number(markdownFileCount(folder.items)) + tr(" .md files"));
    return parts.join(QStringLiteral(" · "));
}

LinkedFolderSettingsRow::LinkedFolderSettingsRow(LinkedFoldersState &state, LinkedFolder folder, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_folder(std::move(folder))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_icon = new DSSymbolView(m_folder.isMissing() ? QStringLiteral("folder.badge.questionmark")
                                                   : QStringLiteral("folder"),
        17, DSColor::textSecondary(), this);
    header->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(1);
    m_path = new ElidedLabel(displayPath(m_folder, QDir::homePath()), this);
    m_path->setObjectName(QStringLiteral("path"));
    m_path->setFont(DSFont::system(12, QFont::Medium));
    m_path->setSelectable(true);
    m_status = new DSTextLabel(statusLine(m_folder), DSFont::system(11), DSColor::textSecondary(), this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    lines->addWidget(m_path);
    lines->addWidget(m_status);
    header->addLayout(lines, 1);
    m_reindex = new QPushButton(tr("Reindex"), this);
    m_reindex->setObjectName(QStringLiteral("reindex"));
    // Only reindexing needs the folder to be found; "Remove" stays enabled so that a missing
    // folder can still be unlinked.
    m_reindex->setEnabled(!m_folder.isMissing());
    m_remove = new QPushButton(tr("Remove"), this);
    m_remove->setObjectName(QStringLiteral("remove"));
    header->addWidget(m_reindex, 0, Qt::AlignVCenter);
    header->addWidget(m_remove, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    auto *gitRow = new QHBoxLayout;
    auto *gitLabel = new QLabel(tr("Git indicator in sidebar"), this);
    m_git = new QCheckBox(this);
    m_git->setObjectName(QStringLiteral("showsGitStatus"));
    m_git->setChecked(m_folder.showsGitStatus);
    // The box shows the stored choice even where it can't be changed, as in a folder without a
    // repository.
    m_git->setEnabled(m_folder.isGitRepository);
    gitLabel->setBuddy(m_git);
    gitRow->addWidget(gitLabel);
    gitRow->addStretch(1);
    gitRow->addWidget(m_git);
    layout->addLayout(gitRow);

    auto *assetRow = new QHBoxLayout;
    auto *assetLabel = new QLabel(tr("Asset folder for drawings and attachments"), this);
    m_assetFolder = new QComboBox(this);
    m_assetFolder->setObjectName(QStringLiteral("assetFolder"));
    for (const QString &name : assetFolderNames())
        m_assetFolder->addItem(name + QLatin1Char('/'), name);
    // A stored name that is neither choice selects none and stays in effect.
    m_assetFolder->setCurrentIndex(m_assetFolder->findData(m_folder.assetFolderName));
    assetLabel->setBuddy(m_assetFolder);
    assetRow->addWidget(assetLabel);
    assetRow->addStretch(1);
    assetRow->addWidget(m_assetFolder);
    layout->addLayout(assetRow);

    // The handlers keep the id and not a reference to the folder. They are connected after the
    // widgets have their first values, because toggled() also fires for setChecked() and would
    // write the stored value straight back to the state.
    const QUuid id = m_folder.refID;
    connect(m_reindex, &QPushButton::clicked, this, [this, id] { m_state.rescan(id); });
    connect(m_remove, &QPushButton::clicked, this, &LinkedFolderSettingsRow::confirmRemoval);
    connect(m_git, &QCheckBox::toggled, this, [this, id](bool shows) { m_state.setShowsGitStatus(shows, id); });
    connect(m_assetFolder, &QComboBox::activated, this, [this, id](int index) {
        m_state.setAssetFolderName(m_assetFolder->itemData(index).toString(), id);
    });
}

LinkedFolderSettingsRow::~LinkedFolderSettingsRow() = default;

DSAlert *LinkedFolderSettingsRow::confirmation() const
{
    return m_confirmation;
}

// The confirmation is held by a QPointer, which turns null when the alert is deleted, so a
// finished question can be tested here without touching freed memory. A second click while the
// question is visible does nothing.
void LinkedFolderSettingsRow::confirmRemoval()
{
    // A confirmation that is closing (its deletion still pending) asks
    // nothing.
    if (m_confirmation && m_confirmation->isVisible())
        return;
    // Over the window, not the row: the pane makes its rows anew at every
    // rescan (another program writing into the folder while the question
    // waits), and the question must outlive them.
    m_confirmation = makeUnlinkFolderQuestion(m_state, m_folder, tr("Remove"), window());
    // open() returns at once; the answer is dealt with by the question, not here.
    m_confirmation->open();
}

} // namespace kelvo
