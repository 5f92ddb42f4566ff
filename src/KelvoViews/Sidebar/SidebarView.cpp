#include "KelvoViews/Sidebar/SidebarView.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSurface.h"
#include "DesignSystem/SidebarItemRowView.h"
#include "DesignSystem/SidebarSectionHeaderView.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Sidebar/SidebarPresenter.h"
#include "KelvoState/SystemServices/FileManagerReveal.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "KelvoViews/Sidebar/SidebarAddRow.h"
#include "KelvoViews/Sidebar/SidebarDialogs.h"
#include "KelvoViews/Sidebar/SidebarDropRow.h"
#include "KelvoViews/Sidebar/SidebarFooter.h"
#include "KelvoViews/Sidebar/SidebarIconPicker.h"
#include "KelvoViews/Sidebar/SidebarMenus.h"
#include "KelvoViews/Sidebar/SidebarPanelShadow.h"
#include "KelvoViews/Sidebar/SidebarRenameField.h"
#include "KelvoViews/ViewKit/KeyHold.h"
#include "KelvoViews/ViewKit/PopoverFrame.h"
#include "KelvoViews/ViewKit/ViewEnvironment.h"
#include "PersistenceKit/UuidString.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <utility>

namespace kelvo {

namespace {

const DSAppearance dark(DSAppearance::Scheme::Dark);
constexpr int topBandHeight = 38;
constexpr int inset = 10;
constexpr int lineSpacing = 3;
constexpr int columnBottomMargin = 8;
// How far beyond the visible part lines still get widgets, at the least.
constexpr int minimumOverscan = 120;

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

// Whether Tab stops at the line.
bool takesTabFocus(const SidebarEntry &entry)
{
    switch (entry.kind) {
    case SidebarEntry::Kind::header:
        return entry.header.hasAction;
    case SidebarEntry::Kind::addRow:
        return false;
    default: // the item rows and the rename field
        return true;
    }
}

} // namespace

// The scrolling column: as tall as all the lines, with widgets where the
// view placed them.
class SidebarView::Column final : public QWidget
{
public:
    explicit Column(SidebarView &view)
        : m_view(view)
    { }

    void setContentHeight(int height)
    {
        if (m_contentHeight == height)
            return;
        m_contentHeight = height;
        updateGeometry();
        // Now rather than at the next layout pass, so that the scroll range
        // is right for a scroll that follows at once.
        if (parentWidget())
            resize(parentWidget()->width(), std::max(height, parentWidget()->height()));
    }

    QSize sizeHint() const override { return { int(DSSpacing::sidebarWidth), m_contentHeight }; }
    QSize minimumSizeHint() const override { return { 0, m_contentHeight }; }

protected:
    void resizeEvent(QResizeEvent *) override { m_view.placeLines(); }

private:
    SidebarView &m_view;
    int m_contentHeight = 0;
};

SidebarView::SidebarView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_presenter(std::make_unique<SidebarPresenter>(
          *environment.workspace, *environment.settings, environment.linkedFolders))
    , m_scroll(new QScrollArea(this))
    , m_column(new Column(*this))
    , m_footer(new SidebarFooter(environment.syncMonitor, environment.openSettings, this))
    , m_layout(lineSpacing, columnBottomMargin)
{
    setPalette(sidebarPalette(palette()));
    setAutoFillBackground(false);
    // Qt's radius is twice the design's 9 px blur. The panel itself is
    // painted by the shadow, under everything in it.
    setGraphicsEffect(new SidebarPanelShadow(QColor(0, 0, 0, int(0.18 * 255)), 18, QPointF(0, 4),
        [](QPainter *painter, const QRectF &rect) {
            dsPaintRoundedSurface(painter, rect, DSRadius::panel, DSColor::sidebarBackground().resolve(dark),
                DSColor::sidebarBorder().resolve(dark), 1);
        },
        this));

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
    m_scroll->setWidget(m_column);
    m_scroll->viewport()->installEventFilter(this);

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &SidebarView::placeLines);
    connect(m_presenter.get(), &SidebarPresenter::entriesChanged, this, &SidebarView::reconcile);
    connect(m_presenter.get(), &SidebarPresenter::iconPickerRequested, this, &SidebarView::showIconPicker);
    connect(m_presenter.get(), &SidebarPresenter::revealRequested, this, &FileManagerReveal::reveal);
    // A rename begun for an item the column does not show yet (a list just
    // made, whose row comes when the store delivers the change): what the
    // user types meanwhile waits for the field.
    WorkspaceState *workspace = environment.workspace;
    connect(workspace, &WorkspaceState::renamingItemIDChanged, this, [this, workspace] {
        if (workspace->renamingItemID() && m_renameIndices.isEmpty())
            m_keyHold = KeyHold::hold(this);
    });
    reconcile();
    new SidebarDialogs(*environment.workspace, environment.linkedFolders, this);
}

SidebarView::~SidebarView()
{
    // The lines call the presenter; they go first, and nothing places lines
    // while the column is being taken down.
    m_scroll->verticalScrollBar()->disconnect(this);
    m_scroll->viewport()->removeEventFilter(this);
    m_placing = true;
    // The lines report their last events while the column is taken down;
    // the filter must not reach into the scroll area by then.
    delete std::exchange(m_scroll, nullptr);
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
        auto *row = new SidebarDropRow(*m_presenter, m_column);
        row->rowView()->installEventFilter(this);
        return row;
    }
    switch (entry.kind) {
    case SidebarEntry::Kind::header: {
        auto *header = new SidebarSectionHeaderView(m_column);
        header->installEventFilter(this);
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
    case SidebarEntry::Kind::header: {
        auto *header = static_cast<SidebarSectionHeaderView *>(line);
        if (header->header() != entry.header)
            header->setHeader(entry.header);
        break;
    }
    case SidebarEntry::Kind::addRow:
        static_cast<SidebarAddRow *>(line)->setContent(entry.text, entry.extras);
        break;
    case SidebarEntry::Kind::renameField: // the field keeps what the user typed
    default: // the item rows, updated above
        break;
    }
}

int SidebarView::lineHeight(const SidebarEntry &entry)
{
    if (entry.isItemRow()) {
        // A row's height depends only on its style, which is always the
        // item style here, and on whether it shows a count.
        std::optional<int> &height = m_rowHeights[entry.row.count ? 1 : 0];
        if (!height) {
            SidebarItemRow row;
            row.style = SidebarItemStyle::Item;
            row.count = entry.row.count;
            height = int(std::ceil(row.height()));
        }
        return *height;
    }
    switch (entry.kind) {
    case SidebarEntry::Kind::header:
        return int(std::ceil(entry.header.height()));
    case SidebarEntry::Kind::addRow:
        return SidebarAddRow::lineHeight();
    case SidebarEntry::Kind::renameField:
        return m_lines.value(entry.key).widget->sizeHint().height();
    default: // the item rows, measured above
        return 0;
    }
}

void SidebarView::reconcile()
{
    // The line that holds the keyboard, as it was placed before the change.
    std::optional<Line> focused;
    if (QWidget *focus = window()->focusWidget(); focus && m_column->isAncestorOf(focus)) {
        for (const Line &line : std::as_const(m_lines)) {
            if (line.widget == focus || line.widget->isAncestorOf(focus))
                focused = line;
        }
    }
    const QList<SidebarEntry> &entries = m_presenter->entries();
    // The rename fields are placed wherever they are; they get their widgets
    // first, since their height is the widget's.
    m_renameIndices.clear();
    QString newRenameField;
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const SidebarEntry &entry = entries[index];
        if (entry.kind != SidebarEntry::Kind::renameField)
            continue;
        m_renameIndices.append(index);
        Line &line = m_lines[entry.key];
        if (line.widget && line.kind != int(entry.kind)) {
            releaseLine(line);
            line = {};
        }
        if (!line.widget) {
            line = { makeLine(entry), int(entry.kind) };
            newRenameField = entry.key;
        }
    }
    QList<int> heights;
    heights.reserve(entries.size());
    for (const SidebarEntry &entry : entries)
        heights.append(lineHeight(entry));
    m_layout.setHeights(heights);
    m_column->setContentHeight(m_layout.totalHeight());
    placeLines();
    if (!newRenameField.isEmpty())
        scrollToLine(newRenameField);
    // Unless a line took the keyboard as it was shown (a rename field
    // standing in for its row).
    if (focused && indexOf(focused->key) < 0 && focusedLine() < 0)
        focusSuccessor(*focused);
    if (!newRenameField.isEmpty() && m_keyHold)
        m_keyHold->release();
}

void SidebarView::focusSuccessor(const Line &gone)
{
    const QList<SidebarEntry> &entries = m_presenter->entries();
    if (entries.isEmpty())
        return;
    // A name typed in (or given up): the row of what was renamed.
    if (gone.kind == int(SidebarEntry::Kind::renameField)) {
        for (qsizetype index = 0; index < entries.size(); ++index) {
            const SidebarEntry &entry = entries[index];
            const bool same = gone.recordID.isNull() ? !gone.path.isEmpty() && entry.path == gone.path
                                                     : entry.recordID == gone.recordID;
            if (same && entry.isItemRow() && focusLine(index, Qt::OtherFocusReason))
                return;
        }
    }
    // A line deleted (or folded away): the row that took its place in the
    // same run of rows, else the line above it (the previous row, or the
    // section's header).
    const qsizetype from = std::min<qsizetype>(gone.index, entries.size());
    for (qsizetype index = from; index < entries.size() && entries[index].isItemRow(); ++index) {
        if (focusLine(index, Qt::OtherFocusReason))
            return;
    }
    for (qsizetype index = from - 1; index >= 0; --index) {
        if (takesTabFocus(entries[index]) && focusLine(index, Qt::OtherFocusReason))
            return;
    }
}

void SidebarView::placeLines()
{
    // A scroll or resize while lines are being placed places them again
    // once this pass is done.
    if (m_placing) {
        m_placeAgain = true;
        return;
    }
    QScopedValueRollback placing(m_placing, true);
    do {
        m_placeAgain = false;
        placeLinesOnce();
    } while (m_placeAgain);
}

void SidebarView::placeLinesOnce()
{
    const QList<SidebarEntry> &entries = m_presenter->entries();
    if (entries.size() != m_layout.count())
        return; // between a rebuild and its reconcile()

    const int viewTop = m_scroll->verticalScrollBar()->value();
    const int viewHeight = m_scroll->viewport()->height();
    const int overscan = std::max(viewHeight / 2, minimumOverscan);
    const SidebarColumnLayout::Range range = m_layout.linesIn(viewTop - overscan, viewTop + viewHeight + overscan);
    QList<qsizetype> wanted;
    wanted.reserve(range.last - range.first + m_renameIndices.size() + 1);
    for (qsizetype index = range.first; index < range.last; ++index)
        wanted.append(index);
    const auto pin = [&](qsizetype index) {
        if (index >= 0 && (index < range.first || index >= range.last) && !wanted.contains(index))
            wanted.append(index);
    };
    for (qsizetype index : std::as_const(m_renameIndices))
        pin(index);
    // The line with the keyboard focus keeps it while it scrolls away.
    if (QWidget *focus = QApplication::focusWidget(); focus && m_column->isAncestorOf(focus)) {
        for (auto line = m_lines.cbegin(); line != m_lines.cend(); ++line) {
            if (line->widget == focus || line->widget->isAncestorOf(focus)) {
                pin(indexOf(line.key()));
                break;
            }
        }
    }

    // Lines still wanted keep their widgets; the others give theirs back
    // before new lines take one.
    QHash<QString, Line> placed;
    placed.reserve(wanted.size());
    for (qsizetype index : std::as_const(wanted)) {
        const SidebarEntry &entry = entries[index];
        Line line = m_lines.take(entry.key);
        if (line.widget && line.kind != int(entry.kind)) {
            releaseLine(line);
            line = {};
        }
        placed.insert(entry.key, line);
    }
    for (const Line &line : std::as_const(m_lines))
        releaseLine(line);
    const int width = m_column->width();
    for (qsizetype index : std::as_const(wanted)) {
        const SidebarEntry &entry = entries[index];
        Line &line = placed[entry.key];
        if (!line.widget)
            line = { takeLine(entry), int(entry.kind) };
        line.key = entry.key;
        line.index = index;
        line.recordID = entry.recordID;
        line.path = entry.path;
        updateLine(line.widget, entry);
        line.widget->setGeometry(0, m_layout.top(index), width, m_layout.height(index));
        if (line.widget->isHidden())
            line.widget->show();
    }
    m_lines = std::move(placed);
}

QWidget *SidebarView::takeLine(const SidebarEntry &entry)
{
    if (entry.isItemRow() && !m_spareRows.isEmpty())
        return m_spareRows.takeLast();
    return makeLine(entry);
}

void SidebarView::releaseLine(const Line &line)
{
    // Hiding the focused line would pass the focus on down the window's
    // chain and scroll to wherever that lands; the column keeps it instead,
    // until reconcile() gives it to the line that took this one's place.
    // The window's focus, also while a menu or dialog of the window has the
    // keyboard: a spare row must not stay the window's focus.
    if (QWidget *focus = window()->focusWidget();
        focus && (line.widget == focus || line.widget->isAncestorOf(focus)))
        m_column->setFocus(Qt::OtherFocusReason);
    line.widget->hide();
    if (auto *row = qobject_cast<SidebarDropRow *>(line.widget)) {
        m_spareRows.append(row);
        return;
    }
    // Deleted later, since it may be the widget whose click or menu led here.
    line.widget->deleteLater();
}

qsizetype SidebarView::indexOf(const QString &key) const
{
    const QList<SidebarEntry> &entries = m_presenter->entries();
    for (qsizetype index = 0; index < entries.size(); ++index) {
        if (entries[index].key == key)
            return index;
    }
    return -1;
}

QWidget *SidebarView::scrollToLine(const QString &key)
{
    const qsizetype index = indexOf(key);
    if (index < 0 || index >= m_layout.count())
        return nullptr;
    const int top = m_layout.top(index);
    const int bottom = top + m_layout.height(index);
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int viewHeight = m_scroll->viewport()->height();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewHeight)
        bar->setValue(std::min(top, bottom - viewHeight));
    placeLines();
    return lineWidget(key);
}

qsizetype SidebarView::focusedLine() const
{
    QWidget *focus = window()->focusWidget();
    if (!focus)
        return -1;
    for (auto line = m_lines.cbegin(); line != m_lines.cend(); ++line) {
        if (line->widget == focus || line->widget->isAncestorOf(focus))
            return indexOf(line.key());
    }
    return -1;
}

bool SidebarView::focusLine(qsizetype index, Qt::FocusReason reason)
{
    QWidget *line = scrollToLine(m_presenter->entries().at(index).key);
    if (auto *row = qobject_cast<SidebarDropRow *>(line))
        line = row->rowView();
    if (!line)
        return false;
    line->setFocus(reason);
    return true;
}

QWidget *SidebarView::tabStop() const
{
    // The line that holds the keyboard; else the selected row; else the
    // first line in view that takes the keyboard.
    const auto focusTarget = [](QWidget *line) -> QWidget * {
        auto *row = qobject_cast<SidebarDropRow *>(line);
        return row ? row->rowView() : line;
    };
    const QList<SidebarEntry> &entries = m_presenter->entries();
    if (const qsizetype focused = focusedLine(); focused >= 0) {
        if (QWidget *line = lineWidget(entries[focused].key))
            return focusTarget(line);
    }
    const int viewTop = m_scroll->verticalScrollBar()->value();
    QWidget *first = nullptr;
    int firstIndex = std::numeric_limits<int>::max();
    for (const Line &line : std::as_const(m_lines)) {
        if (line.index < 0 || line.index >= entries.size() || line.widget->isHidden())
            continue;
        const SidebarEntry &entry = entries[line.index];
        if (entry.isItemRow() && entry.row.isSelected)
            return focusTarget(line.widget);
        if (takesTabFocus(entry) && line.widget->y() >= viewTop && line.index < firstIndex) {
            first = line.widget;
            firstIndex = int(line.index);
        }
    }
    return first ? focusTarget(first) : nullptr;
}

bool SidebarView::isLineWidget(const QWidget *widget) const
{
    return widget && m_column->isAncestorOf(widget);
}

bool SidebarView::moveFocusByKey(int key)
{
    const qsizetype from = focusedLine();
    if (from < 0)
        return false;
    const QList<SidebarEntry> &entries = m_presenter->entries();
    const bool down = key == Qt::Key_Down || key == Qt::Key_End || key == Qt::Key_PageDown;
    const qsizetype step = down ? 1 : -1;
    // Home and End go as far as there are lines; a page as far as a
    // viewport's height; an arrow one line.
    const int reach = key == Qt::Key_Home || key == Qt::Key_End ? std::numeric_limits<int>::max()
        : key == Qt::Key_PageUp || key == Qt::Key_PageDown  ? m_scroll->viewport()->height()
                                                             : 0;
    qsizetype target = -1;
    for (qsizetype index = from + step; index >= 0 && index < entries.size() && index < m_layout.count();
         index += step) {
        if (!takesTabFocus(entries[index]))
            continue;
        if (target >= 0 && std::abs(m_layout.top(index) - m_layout.top(from)) > reach)
            break;
        target = index;
        if (reach == 0)
            break;
    }
    if (target >= 0)
        focusLine(target, Qt::OtherFocusReason);
    return true;
}

bool SidebarView::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_scroll)
        return QWidget::eventFilter(watched, event);
    // The lines' keys: the arrows, Home, End and the page keys move between
    // the lines as in a list; Return opens the line as a click does.
    if (event->type() == QEvent::KeyPress && watched != m_scroll->viewport()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!(key->modifiers() & ~Qt::KeypadModifier)) {
            switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                return moveFocusByKey(key->key());
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (auto *button = qobject_cast<QAbstractButton *>(watched)) {
                    button->click();
                    return true;
                }
                break;
            case Qt::Key_Menu:
                if (openMenu(watched))
                    return true;
                break;
            default:
                break;
            }
        } else if (key->key() == Qt::Key_F10 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier
            && openMenu(watched)) {
            // The menu key of keyboards without one.
            return true;
        }
    }
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        placeLines();
    // However a line gets the keyboard (Tab to the selected row that the
    // wheel scrolled away, the arrows, the program), it is scrolled into
    // view: the ring and the row that Return acts on are where one looks.
    if (event->type() == QEvent::FocusIn && watched != m_scroll->viewport()) {
        if (const qsizetype focused = focusedLine(); focused >= 0)
            scrollToLine(m_presenter->entries().at(focused).key);
    }
    return QWidget::eventFilter(watched, event);
}

bool SidebarView::openMenu(QObject *line)
{
    auto *widget = qobject_cast<QWidget *>(line);
    if (!widget)
        return false;
    // The row's menu, over the row.
    QContextMenuEvent menu(
        QContextMenuEvent::Keyboard, widget->rect().center(), widget->mapToGlobal(widget->rect().center()));
    QCoreApplication::sendEvent(widget, &menu);
    return true;
}

void SidebarView::showIconPicker(const QUuid &recordID)
{
    // The row of the group or notebook; its icon is the one in use (the
    // default one when the record has none).
    auto *row = qobject_cast<SidebarDropRow *>(scrollToLine(QStringLiteral("group:") + uuidString(recordID)));
    if (!row)
        row = qobject_cast<SidebarDropRow *>(scrollToLine(QStringLiteral("notebook:") + uuidString(recordID)));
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
