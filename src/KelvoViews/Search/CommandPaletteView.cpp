#include "KelvoViews/Search/CommandPaletteView.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSDivider.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFocusRing.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSLabelViews.h"
#include "DesignSystem/DSSurface.h"
#include "DesignSystem/DSSymbolView.h"
#include "KelvoState/Search/PaletteItems.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/Search/PaletteRowView.h"
#include "KelvoViews/Search/PaletteSectionLabel.h"
#include "KelvoViews/ViewKit/KeyHold.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvo {

namespace {

constexpr qreal panelRadius = 12;
constexpr int shadowBlur = 22;
constexpr int shadowOffsetY = 8;
constexpr qreal shadowOpacity = 0.25;
constexpr qreal backdropOpacity = 0.22;

// What the panel's shadow may paint, the panel included.
QRect shadowBounds(const QRect &panel)
{
    const int margin = 2 * shadowBlur;
    return panel.adjusted(-margin, -margin + shadowOffsetY, margin, margin + shadowOffsetY);
}

// The rounded panel behind the header and the list.
class PalettePanel final : public QWidget
{
public:
    explicit PalettePanel(QWidget *parent)
        : QWidget(parent)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Sliced from a small cached image: antialiasing the whole outline
        // again cost more than the rest of the list each time the panel
        // changed height.
        const DSAppearance appearance = dsAppearance(this);
        QPainter painter(this);
        dsPaintOutlinedRoundedRect(&painter, QRectF(rect()), panelRadius, DSColor::secondaryBackground().resolve(appearance),
            DSColor::separator().resolve(appearance), 0.5);
    }

    // Clicks between the rows belong to the panel, not to the backdrop.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

CommandPaletteView::CommandPaletteView(Environment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_clock(m_environment.clock)
{
    Q_ASSERT(m_environment.workspace && m_environment.settings);
    if (!m_clock) {
        m_ownClock = std::make_unique<SystemServiceClock>();
        m_clock = m_ownClock.get();
    }
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);

    m_panel = new PalettePanel(this);
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    auto *header = new QWidget(m_panel);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 12, 14, 12);
    headerLayout->setSpacing(8);
    m_modeIcon = new DSSymbolView(QString(), 14, DSColor::textMuted(), header);
    m_field = new QLineEdit(header);
    m_field->setFrame(false);
    m_field->setFont(DSFont::system(15));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field is the palette's whole top: no ring around it.
    DSFocusRing::setSuppressed(m_field);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    m_field->installEventFilter(this);
    auto *escape = new KeyCapLabelView(QStringLiteral("esc"), header);
    headerLayout->addWidget(m_modeIcon, 0, Qt::AlignVCenter);
    headerLayout->addWidget(m_field, 1, Qt::AlignVCenter);
    headerLayout->addWidget(escape, 0, Qt::AlignVCenter);
    panelLayout->addWidget(header);

    m_divider = new DSDivider(m_panel);
    panelLayout->addWidget(m_divider);

    m_scroll = new QScrollArea(m_panel);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(8, 8, 8, 8);
    m_listLayout->setSpacing(2);
    m_scroll->setWidget(m_list);
    // After setWidget(), which gives the list a background of its own: the
    // rows sit on the panel's colour like the header does.
    m_list->setAutoFillBackground(false);
    panelLayout->addWidget(m_scroll);

    setFocusProxy(m_field);
    connect(m_field, &QLineEdit::textChanged, this, &CommandPaletteView::queryEdited);
    connect(m_environment.workspace, &WorkspaceState::paletteModeChanged, this, &CommandPaletteView::modeChanged);
    // What the command table shows follows the workspace and the settings.
    for (auto changed : { &WorkspaceState::showsCompletedChanged, &WorkspaceState::openNoteIDChanged,
             &WorkspaceState::openFilePathChanged })
        connect(m_environment.workspace, changed, this, &CommandPaletteView::rebuildList);
    connect(m_environment.settings, &AppSettings::showsMyWeekChanged, this, &CommandPaletteView::rebuildList);
    connect(m_environment.settings, &AppSettings::aiServiceInputsChanged, this, &CommandPaletteView::rebuildList);

    modeChanged();
}

CommandPaletteView::~CommandPaletteView() = default;

QString CommandPaletteView::query() const
{
    return m_field->text();
}

QList<PaletteItem> CommandPaletteView::commands() const
{
    const PaletteItems::Context context { *m_environment.workspace, *m_environment.settings, m_environment.ai,
        m_environment.openSettings };
    return PaletteItems::commands(m_environment.workspace->paletteMode(), query(), context);
}

QList<PaletteItem> CommandPaletteView::items() const
{
    const PaletteItems::Context context { *m_environment.workspace, *m_environment.settings, m_environment.ai,
        m_environment.openSettings };
    return PaletteItems::items(m_environment.workspace->paletteMode(), query(), m_hits, context);
}

void CommandPaletteView::moveSelection(int step)
{
    const int count = int(m_rows.size());
    if (count == 0)
        return;
    m_selectedIndex = (m_selectedIndex + step + count) % count;
    updateSelection(true);
}

void CommandPaletteView::activate(int index)
{
    const QList<PaletteItem> rows = items();
    if (index < 0 || index >= rows.size())
        return;
    // Closing destroys this view: both steps run once the event that asked
    // for them is done, and they touch only the workspace.
    WorkspaceState *workspace = m_environment.workspace;
    QMetaObject::invokeMethod(
        workspace,
        [workspace, action = rows[index].action] {
            workspace->setPaletteVisible(false);
            if (const auto *command = std::get_if<PaletteItem::Command>(&action)) {
                if (*command)
                    (*command)();
            } else {
                PaletteItems::openHit(std::get<SearchHit>(action), *workspace);
            }
        },
        Qt::QueuedConnection);
    // Keys typed before the command has run are meant for what it brings,
    // not for this view.
    KeyHold::hold(this);
}

void CommandPaletteView::close()
{
    WorkspaceState *workspace = m_environment.workspace;
    QMetaObject::invokeMethod(
        workspace, [workspace] { workspace->setPaletteVisible(false); }, Qt::QueuedConnection);
}

QList<QWidget *> CommandPaletteView::listEntries() const
{
    QList<QWidget *> entries;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (QWidget *widget = m_listLayout->itemAt(i)->widget())
            entries << widget;
    }
    return entries;
}

void CommandPaletteView::queryEdited()
{
    m_selectedIndex = 0;
    rebuildList();
    restartSearch();
}

void CommandPaletteView::modeChanged()
{
    const bool ai = m_environment.workspace->paletteMode() == WorkspaceState::PaletteMode::ai;
    m_modeIcon->setSymbol(ai ? QStringLiteral("sparkles") : QStringLiteral("magnifyingglass"));
    m_field->setPlaceholderText(
        ai ? tr("Ask AI or pick an action…") : tr("Search notes, tasks, files — or type a command…"));
    rebuildList();
    restartSearch();
}

void CommandPaletteView::restartSearch()
{
    // A new query or mode overtakes every search asked for before it.
    m_searchTimer.reset();
    const quint64 serial = ++m_searchSerial;
    if (m_environment.workspace->paletteMode() == WorkspaceState::PaletteMode::ai) {
        if (!m_hits.isEmpty()) {
            m_hits.clear();
            rebuildList();
            Q_EMIT hitsChanged();
        }
        return;
    }
    m_searchTimer = m_clock->callAfter(searchDelay, [this, serial] { runSearch(serial); });
}

void CommandPaletteView::runSearch(quint64 serial)
{
    if (!m_environment.search)
        return;
    // A watcher rather than QFuture::then(context): Qt 6.4 drops a context
    // continuation of a future that a promise finishes on this thread.
    auto *watcher = new QFutureWatcher<QList<SearchHit>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        if (serial != m_searchSerial || watcher->future().resultCount() == 0)
            return;
        m_hits = watcher->future().result();
        rebuildList();
        Q_EMIT hitsChanged();
    });
    watcher->setFuture(m_environment.search(query()));
}

void CommandPaletteView::rebuildList()
{
    const QList<PaletteItem> commandRows = commands();
    QList<PaletteItem> rows = items();
    const bool ai = m_environment.workspace->paletteMode() == WorkspaceState::PaletteMode::ai;

    // The widgets stay; they are laid out anew in the order of the rows and
    // given their items. A row that the list no longer needs is hidden and
    // kept for a later, longer list: typing changes the list at every
    // keystroke, and making and deleting row widgets cost more than the
    // query itself.
    // Hidden while it changes: showing a child of a visible widget lays out
    // all of that widget's children at once, so thirty rows shown one by one
    // would be laid out thirty times.
    const bool listShown = !m_list->isHidden();
    m_list->hide();
    while (QLayoutItem *item = m_listLayout->takeAt(0))
        delete item;
    // Shown at once: a layout leaves out a child that was hidden, and the
    // list's height is measured right below.
    const auto add = [this](QWidget *entry) {
        m_listLayout->addWidget(entry);
        entry->show();
    };
    const auto section = [this](PaletteSectionLabel *&label, const QString &title) {
        if (!label)
            label = new PaletteSectionLabel(title, m_list);
        label->setTitle(title);
        return label;
    };
    if (!commandRows.isEmpty())
        add(section(m_commandsLabel, ai ? tr("AI") : tr("Commands")));
    else if (m_commandsLabel)
        m_commandsLabel->hide();
    const bool results = !m_hits.isEmpty();
    if (!results && m_resultsLabel)
        m_resultsLabel->hide();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i == commandRows.size() && results)
            add(section(m_resultsLabel, tr("Results")));
        if (i == m_rowPool.size()) {
            auto *row = new PaletteRowView(std::move(rows[i]), m_list);
            // The row's place in the pool is its place in the list.
            connect(row, &PaletteRowView::activated, this, [this, i] { activate(int(i)); });
            m_rowPool << row;
        } else {
            m_rowPool[i]->setItem(std::move(rows[i]));
        }
        add(m_rowPool[i]);
    }
    for (qsizetype i = rows.size(); i < m_rowPool.size(); ++i)
        m_rowPool[i]->hide();
    m_rows = m_rowPool.mid(0, rows.size());
    m_list->setVisible(listShown);
    updateSelection(false);
    layoutPanel();
}

void CommandPaletteView::updateSelection(bool scrollIntoView)
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(i == m_selectedIndex);
    if (scrollIntoView && m_selectedIndex >= 0 && m_selectedIndex < m_rows.size()) {
        // A section label right above the first row of its section comes
        // into view with it.
        m_scroll->ensureWidgetVisible(m_rows[m_selectedIndex], 0, m_selectedIndex == 0 ? 40 : 8);
    }
}

void CommandPaletteView::layoutPanel()
{
    const bool hasRows = !m_rows.isEmpty();
    m_divider->setVisible(hasRows);
    m_scroll->setVisible(hasRows);
    const int width = std::min(panelWidth, std::max(0, this->width() - 32));
    int height = m_panel->layout()->itemAt(0)->widget()->sizeHint().height();
    if (hasRows) {
        m_list->adjustSize();
        const int listHeight = std::min(maxListHeight, m_listLayout->sizeHint().height());
        m_scroll->setFixedHeight(listHeight);
        height += 1 + listHeight;
    }
    // Only the panel's shadow changes around it: moving the panel repaints
    // what it covered and covers, and the rest of the backdrop stays.
    const QRect before = m_panel->geometry();
    m_panel->setGeometry((this->width() - width) / 2, panelTop, width, height);
    if (m_panel->geometry() != before)
        update(QRegion(shadowBounds(before)) + shadowBounds(m_panel->geometry()));
}

void CommandPaletteView::paintEvent(QPaintEvent *event)
{
    // The panel is opaque inside its rounded corners: neither the veil nor
    // the shadow need be painted under it.
    const QRect panel = m_panel->geometry();
    const int corner = int(std::ceil(panelRadius));
    const QRect covered = panel.adjusted(corner, corner, -corner, -corner);
    QPainter painter(this);
    for (const QRect &area : event->region() - covered)
        dsFillRectInBands(&painter, area, QColor(0, 0, 0, int(255 * backdropOpacity)));
    dsPaintRoundedShadow(
        &painter, panel.translated(0, shadowOffsetY), panelRadius, shadowOpacity, shadowBlur, covered);
}

void CommandPaletteView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close();
}

void CommandPaletteView::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

bool CommandPaletteView::handleKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Down:
        moveSelection(1);
        return true;
    case Qt::Key_Up:
        moveSelection(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activate(m_selectedIndex);
        return true;
    default:
        return false;
    }
}

bool CommandPaletteView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

void CommandPaletteView::resizeEvent(QResizeEvent *)
{
    layoutPanel();
}

void CommandPaletteView::showEvent(QShowEvent *)
{
    m_field->setFocus(Qt::PopupFocusReason);
}

} // namespace kelvo
