#include "KelvoFeatures/Sidebar/Views/SidebarView.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSurface.h"
#include "DesignSystem/SidebarSectionHeaderView.h"
#include "KelvoFeatures/Settings/AppSettings.h"
#include "KelvoFeatures/Shell/PopoverFrame.h"
#include "KelvoFeatures/Shell/ViewEnvironment.h"
#include "KelvoFeatures/Sidebar/SidebarPresenter.h"
#include "KelvoFeatures/Sidebar/Views/SidebarAddRow.h"
#include "KelvoFeatures/Sidebar/Views/SidebarDialogs.h"
#include "KelvoFeatures/Sidebar/Views/SidebarDropRow.h"
#include "KelvoFeatures/Sidebar/Views/SidebarFooter.h"
#include "KelvoFeatures/Sidebar/Views/SidebarIconPicker.h"
#include "KelvoFeatures/Sidebar/Views/SidebarMenus.h"
#include "KelvoFeatures/Sidebar/Views/SidebarRenameField.h"
#include "KelvoFeatures/Workspace/WorkspaceState.h"
#include "PersistenceKit/UuidString.h"

#include <QGraphicsDropShadowEffect>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kelvo {

namespace {

const DSAppearance dark(DSAppearance::Scheme::Dark);
constexpr int topBandHeight = 38;
constexpr int inset = 10;

// The sidebar's own palette: the design system reads the dark appearance
// from it, whatever the application's appearance.
QPalette sidebarPalette(QPalette palette)
{
    const QColor background = DSColor::sidebarBackground().resolve(dark);
    const QColor text = DSColor::sidebarText().resolve(dark);
    for (QPalette::ColorRole role : { QPalette::Window, QPalette::Base, QPalette::Button })
        palette.setColor(role, background);
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(role, text);
    return palette;
}

} // namespace

SidebarView::SidebarView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_presenter(std::make_unique<SidebarPresenter>(
          *environment.workspace, *environment.settings, environment.linkedFolders))
    , m_scroll(new QScrollArea(this))
    , m_column(new QWidget)
    , m_columnLayout(new QVBoxLayout(m_column))
    , m_footer(new SidebarFooter(environment.syncMonitor, environment.openSettings, this))
{
    setPalette(sidebarPalette(palette()));
    setAutoFillBackground(false);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, int(0.18 * 255)));
    shadow->setBlurRadius(18); // Qt's radius is twice the design's 9 px blur
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(inset, 0, inset, inset);
    stack->setSpacing(0);
    stack->addSpacing(topBandHeight);
    stack->addWidget(m_scroll, 1);
    stack->addWidget(m_footer);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column->setAutoFillBackground(false);
    m_columnLayout->setContentsMargins(0, 0, 0, 8);
    m_columnLayout->setSpacing(3);
    m_columnLayout->addStretch(1);
    m_scroll->setWidget(m_column);

    connect(m_presenter.get(), &SidebarPresenter::entriesChanged, this, &SidebarView::reconcile);
    connect(m_presenter.get(), &SidebarPresenter::iconPickerRequested, this, &SidebarView::showIconPicker);
    reconcile();
    new SidebarDialogs(*environment.workspace, environment.linkedFolders, this);
}

SidebarView::~SidebarView()
{
    // The lines call the presenter; they go first.
    delete m_scroll;
}

void SidebarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    dsPaintRoundedSurface(&painter, QRectF(rect()), DSRadius::panel, DSColor::sidebarBackground().resolve(dark),
        DSColor::sidebarBorder().resolve(dark), 1);
}

void SidebarView::runWithEntry(const QString &key, const std::function<void(const SidebarEntry &)> &action)
{
    // The entry as it is now; a copy, since acting rebuilds the entries.
    if (const SidebarEntry *entry = m_presenter->entry(key)) {
        const SidebarEntry current = *entry;
        action(current);
    }
}

QWidget *SidebarView::makeLine(const SidebarEntry &entry)
{
    const QString key = entry.key;
    QWidget *line = nullptr;
    if (entry.isItemRow()) {
        return new SidebarDropRow(*m_presenter, m_column);
    }
    switch (entry.kind) {
    case SidebarEntry::Kind::header: {
        auto *header = new SidebarSectionHeaderView(m_column);
        connect(header, &SidebarSectionHeaderView::clicked, this,
            [this, key] { runWithEntry(key, [this](const SidebarEntry &current) { m_presenter->activate(current); }); });
        line = header;
        break;
    }
    case SidebarEntry::Kind::addRow: {
        auto *add = new SidebarAddRow(m_column);
        connect(add, &SidebarAddRow::activated, this,
            [this, key] { runWithEntry(key, [this](const SidebarEntry &current) { m_presenter->activate(current); }); });
        connect(add, &SidebarAddRow::extraActivated, this, [this, key](qsizetype index) {
            runWithEntry(key, [this, index](const SidebarEntry &current) { m_presenter->activateExtra(current, index); });
        });
        connect(add, &SidebarAddRow::menuRequested, this, [this, key, add](const QPoint &at) {
            const SidebarEntry *current = m_presenter->entry(key);
            const QList<SidebarMenuItem> items = current ? m_presenter->menu(*current) : QList<SidebarMenuItem>();
            if (items.isEmpty())
                return;
            QMenu menu(add);
            fillSidebarMenu(&menu, items);
            menu.exec(at);
        });
        line = add;
        break;
    }
    case SidebarEntry::Kind::renameField: {
        auto *field = new SidebarRenameField(entry.text, entry.indent, m_column);
        // Queued: a commit may end the rename and remove this very field,
        // and focus changes while the column is being updated commit too.
        const SidebarEntry renamed = entry;
        connect(field, &SidebarRenameField::committed, this,
            [this, renamed](const QString &text) { m_presenter->commitRename(renamed, text); }, Qt::QueuedConnection);
        line = field;
        break;
    }
    default: // the item rows, made above
        break;
    }
    return line;
}

void SidebarView::updateLine(QWidget *line, const SidebarEntry &entry)
{
    if (entry.isItemRow()) {
        // Handing a row its entry lays it out and repaints it: only when
        // something it shows changed.
        auto *row = static_cast<SidebarDropRow *>(line);
        if (row->entry() != entry)
            row->setEntry(entry);
        return;
    }
    switch (entry.kind) {
    case SidebarEntry::Kind::header:
        static_cast<SidebarSectionHeaderView *>(line)->setHeader(entry.header);
        break;
    case SidebarEntry::Kind::addRow:
        static_cast<SidebarAddRow *>(line)->setContent(entry.text, entry.extras);
        break;
    case SidebarEntry::Kind::renameField:
        // The field keeps what the user typed.
        break;
    default: // the item rows, updated above
        break;
    }
}

void SidebarView::reconcile()
{
    const QList<SidebarEntry> &entries = m_presenter->entries();
    QHash<QString, Line> shown;
    shown.reserve(entries.size());
    int index = 0;
    for (const SidebarEntry &entry : entries) {
        Line line = m_lines.take(entry.key);
        if (line.widget && line.kind != int(entry.kind)) {
            m_columnLayout->removeWidget(line.widget);
            line.widget->hide();
            line.widget->deleteLater();
            line.widget = nullptr;
        }
        const bool made = !line.widget;
        if (made)
            line = { makeLine(entry), int(entry.kind) };
        updateLine(line.widget, entry);
        // Lines before this one are in place already, so a line in place sits
        // at this very index; only a moved line needs the layout searched (a
        // search per line made a long column quadratic).
        const QLayoutItem *slot = m_columnLayout->itemAt(index);
        if (!slot || slot->widget() != line.widget) {
            if (!made)
                m_columnLayout->removeWidget(line.widget);
            m_columnLayout->insertWidget(index, line.widget);
        }
        line.widget->show();
        shown.insert(entry.key, line);
        ++index;
    }
    // Lines that went: deleted later, since one of them may be the widget
    // whose click or menu led here.
    for (const Line &line : std::as_const(m_lines)) {
        m_columnLayout->removeWidget(line.widget);
        line.widget->hide();
        line.widget->deleteLater();
    }
    m_lines = std::move(shown);
}

void SidebarView::showIconPicker(const QUuid &recordID)
{
    // The row of the group or notebook; its icon is the one in use (the
    // default one when the record has none).
    auto *row = qobject_cast<SidebarDropRow *>(lineWidget(QStringLiteral("group:") + uuidString(recordID)));
    if (!row)
        row = qobject_cast<SidebarDropRow *>(lineWidget(QStringLiteral("notebook:") + uuidString(recordID)));
    if (!row)
        return;
    auto *picker = new SidebarIconPicker(row->entry().row.icon);
    auto *popover = new PopoverFrame(picker, row);
    connect(picker, &SidebarIconPicker::chosen, popover, [this, recordID, popover](const QString &symbol) {
        m_presenter->setIcon(recordID, symbol);
        popover->close();
    });
    popover->popup();
}

} // namespace kelvo
