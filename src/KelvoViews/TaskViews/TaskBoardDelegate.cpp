/*
 * Measures, paints and hit-tests the rows of the task board. Task rows go to m_cards, a child
 * delegate that gets its data through a callback into the model; the other kinds are built on the
 * spot from the row's fields, for measuring, painting and hit tests alike. A row's height includes
 * the room between rows, and paint() and the hit tests take half of it off at the top and half at
 * the bottom. Task heights pass through two caches: m_heights by task and width, then CardHeights
 * by content, which all boards share.
 */
#include "KelvoViews/TaskViews/TaskBoardDelegate.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSLegibilityShadow.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSymbol.h"
#include "DesignSystem/SectionLabel.h"
#include "DesignSystem/TaskCard.h"
#include "DesignSystem/TaskCardDelegate.h"
#include "KelvoViews/TaskViews/CompletedSectionHeader.h"
#include "KelvoViews/TaskViews/RelatedNoteRow.h"
#include "KelvoViews/TaskViews/TagFilterChips.h"
#include "KelvoViews/TaskViews/TagNoteRow.h"
#include "KelvoState/TaskViews/TaskBoardModel.h"
#include "KelvoState/TaskViews/TaskBoardState.h"
#include "KelvoState/TaskViews/TaskRowActions.h"
#include "KelvoState/Workspace/WorkspaceState.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>

namespace kelvo {

namespace {

using Kind = TaskBoardRow::Kind;

// Measuring and drawing share these flags; with different ones a text could wrap into more lines
// than its row has room for.
constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
constexpr qreal emptyPadding = 28;
constexpr qreal emptySpacing = 5;
constexpr qreal emptySymbolPoints = 22;
// The date line's text stands this far below its row's top, taken from the
// spare room below it: over a photograph, the scrim under the text needs its
// padding above the tallest letters, and it may not reach into the title
// above.
constexpr qreal dateLineTopInset = 3;

QFont emptyTitleFont()
{
    return DSFont::body();
}

qreal textHeight(const QFont &font, const QString &text, qreal width)
{
    // A width of 0 or less is raised to 1, and the height of 1e6 leaves the text free to wrap into
    // as many lines as it needs.
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, qMax<qreal>(1, width), 1e6), textFlags, text).height();
}

// `text` in `rect`, `topInset` below its top; over a photograph the scrim
// has all of `rect` to spread in.
void drawText(QPainter *painter, const QRectF &rect, const QFont &font, const QColor &color, const QString &text,
    const DSAppearance &appearance, qreal topInset = 0)
{
    DSLegibilityShadow::paint(painter, rect, appearance, [&](QPainter *p) {
        p->setFont(font);
        p->setPen(color);
        p->drawText(rect.adjusted(0, topInset, 0, 0), textFlags, text);
    });
}

// The heights of task cards by everything their layout reads: the card's
// data, the width and the program's font. The same card at the same width
// has the same height on every board, so a board made again for the same
// tasks (the user going back and forth between views) finds them here
// instead of laying every title out again. Hover plays no part in a card's
// height. Main thread only.
class CardHeights
{
public:
    static CardHeights &shared()
    {
        static CardHeights heights;
        return heights;
    }

    int height(const TaskCard &card, int width)
    {
        // The application font is part of the key: after a change of font the old entries no
        // longer match, and the cards are measured anew.
        Key key { card.data, card.style(), width, QGuiApplication::font().key() };
        if (const auto found = m_heights.constFind(key); found != m_heights.constEnd())
            return *found;
        // Bounded: far more cards than any library's tasks start it afresh.
        if (m_heights.size() >= maxCards)
            m_heights.clear();
        // Rounded up, with the row spacing already in it: a card of 41.2 px is kept as 42 + 6 =
        // 48.
        const int height = int(std::ceil(card.heightForWidth(width))) + TaskBoardDelegate::spacing;
        m_heights.insert(std::move(key), height);
        return height;
    }

private:
    static constexpr qsizetype maxCards = 100000;

    // Whatever changes a card's layout has to be compared here; a field left out would let two
    // different cards share one height.
    struct Key
    {
        TaskCardData data;
        TaskCardStyle style;
        int width;
        QString font;

        friend bool operator==(const Key &a, const Key &b)
        {
            const TaskCardData &x = a.data;
            const TaskCardData &y = b.data;
            return a.width == b.width && a.style == b.style && x.title == y.title && x.titleRuns == y.titleRuns
                && x.detail == y.detail && x.badge == y.badge && x.hasReminder == y.hasReminder
                && x.isDone == y.isDone && x.isProminent == y.isProminent && x.isImportant == y.isImportant
                && x.isSelected == y.isSelected && x.listName == y.listName && x.stepsText == y.stepsText
                && x.hasNote == y.hasNote && x.hasAttachment == y.hasAttachment && x.hasRepeat == y.hasRepeat
                && x.showsMicrosoftBadge == y.showsMicrosoftBadge && x.hasStar == y.hasStar && a.font == b.font;
        }
        // The title runs and the font are compared but not hashed, which costs at most a
        // collision: equal keys still hash alike, as QHash needs. An unset text hashes like an
        // empty one, and operator== tells them apart. Each flag has its own bit, so a done card
        // with a star gives 2 + 512 = 514.
        friend size_t qHash(const Key &key, size_t seed = 0) noexcept
        {
            const TaskCardData &d = key.data;
            const int flags = int(d.hasReminder) | int(d.isDone) << 1 | int(d.isProminent) << 2
                | int(d.isImportant) << 3 | int(d.isSelected) << 4 | int(d.hasNote) << 5 | int(d.hasAttachment) << 6
                | int(d.hasRepeat) << 7 | int(d.showsMicrosoftBadge) << 8 | int(d.hasStar) << 9;
            return qHashMulti(seed, d.title, d.detail.value_or(QString()), d.listName.value_or(QString()),
                d.stepsText.value_or(QString()), d.badge.value_or(QString()), flags, int(key.style), key.width);
        }
    };
    QHash<Key, int> m_heights;
};

} // namespace

TaskBoardDelegate::TaskBoardDelegate(TaskBoardModel &model, QAbstractItemView &view, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_view(view)
    , m_dateLabels(Calendar::current())
{
    m_cards = new TaskCardDelegate(
        TaskCardStyle::Row,
        [this](const QModelIndex &index) {
            const TaskBoardRow &row = m_model.row(index.row());
            const QColor link = dsAccent(&m_view).textAccent().resolve(dsAppearance(&m_view));
            WorkspaceState &workspace = m_model.state().workspace();
            // Dereferences the row's task, so m_cards may be handed task rows only; the methods
            // that use it check for that first.
            return TaskRowActions::rowData(
                *row.task, m_model.state().scope(), workspace, link, workspace.now(), m_dateLabels);
        },
        this);
    // The same spacing that CardHeights adds, so that cards are painted into the room they were
    // measured for.
    m_cards->setSpacing(spacing);
    m_cards->trackHover(&view);
    connect(m_cards, &TaskCardDelegate::toggleRequested, this, &TaskBoardDelegate::toggleRequested);
    connect(m_cards, &TaskCardDelegate::starRequested, this, &TaskBoardDelegate::starRequested);
    connect(&model, &QAbstractItemModel::dataChanged, this, &TaskBoardDelegate::rowsChanged);
    // The keys are task addresses, which need not belong to the same tasks after a reset.
    // CardHeights stays, as it goes by content.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { m_heights.clear(); });
}

TaskBoardDelegate::~TaskBoardDelegate() = default;

// Only keeps the value; whoever turns the chevron has to have the header's row painted again.
void TaskBoardDelegate::setCompletedTurn(qreal turn)
{
    m_turn = turn;
}

// One card is watched at a time. The row's new height is not announced from here, so the caller
// has to lay the list out again.
void TaskBoardDelegate::setSummaryCard(QWidget *card)
{
    if (m_summaryCard)
        m_summaryCard->removeEventFilter(this);
    m_summaryCard = card;
    if (card)
        card->installEventFilter(this);
}

// Splits the spacing as paint() does and takes the extra padding off the bottom. A card 100 px
// high gets a row of 100 + 4 + 6 = 110, of which 3 px above and 7 px below stay free.
QRect TaskBoardDelegate::summaryCardRect(const QRect &row)
{
    return row.adjusted(0, spacing / 2, 0, -(spacing - spacing / 2) - summaryCardPadding);
}

int TaskBoardDelegate::summaryCardHeight(int width) const
{
    if (!m_summaryCard)
        return 0;
    const int height = m_summaryCard->heightForWidth(width);
    // heightForWidth() is negative for a widget whose height does not depend on its width; its
    // size hint is used then.
    return height >= 0 ? height : m_summaryCard->sizeHint().height();
}

// Compares the height wanted at the card's present width with the one it has, so a layout request
// that changes nothing moves no rows. The event is passed on either way.
bool TaskBoardDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The card's layout has just settled on its new contents (a briefing
    // arrived, the counts changed). Its row was laid out for the height the
    // card has now: when the card wants another, the rows below it move.
    if (watched == m_summaryCard && event->type() == QEvent::LayoutRequest
        && summaryCardHeight(m_summaryCard->width()) != m_summaryCard->height()) {
        if (const int row = m_model.rowOf(Kind::summaryCard); row >= 0)
            Q_EMIT sizeHintChanged(m_model.index(row));
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

// Rows are measured for the viewport and not for option.rect; 360 is used until the viewport has a
// width.
int TaskBoardDelegate::viewWidth() const
{
    const int width = m_view.viewport()->width();
    return width > 0 ? width : 360;
}

void TaskBoardDelegate::rowsChanged(const QModelIndex &first, const QModelIndex &last)
{
    // A changed task may wrap differently: measure it again, and have the
    // view lay out again only when its height changed.
    for (int row = first.row(); row <= last.row(); ++row) {
        const TaskBoardRow &item = m_model.row(row);
        if (!item.isTask())
            continue;
        const auto measured = m_heights.find(item.task);
        // Not measured yet, so there is no height to correct; sizeHint() measures it when the view
        // asks.
        if (measured == m_heights.end())
            continue;
        // Read before the erase, which ends the iterator. With the old entry still in place,
        // taskHeight() would hand back the old height and no change would show.
        const int before = measured->height;
        m_heights.erase(measured);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, viewWidth(), 0);
        option.widget = &m_view;
        const QModelIndex index = m_model.index(row);
        if (taskHeight(option, index) != before)
            Q_EMIT sizeHintChanged(index);
    }
}

// Looks in m_heights first, which needs neither a card nor its data. On a miss, or when the width
// differs, it builds the card, asks CardHeights and overwrites the entry, so a task keeps the
// height of one width at a time.
int TaskBoardDelegate::taskHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TodoTask *task = m_model.row(index.row()).task;
    const int width = viewWidth();
    const auto measured = m_heights.constFind(task);
    if (measured != m_heights.constEnd() && measured->width == width)
        return measured->height;
    // What m_cards->sizeHint() gives, found again for a card measured before.
    const int height = CardHeights::shared().height(*m_cards->cardFor(option, index), width);
    m_heights.insert(task, { width, height });
    return height;
}

QSize TaskBoardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TaskBoardRow &row = m_model.row(index.row());
    const int width = viewWidth();
    const bool myDay = m_model.state().scope().kind() == TaskScope::Kind::today;
    qreal height = 0;
    switch (row.kind) {
    case Kind::task:
    case Kind::completedTask:
        // Returns at once because this height already includes the spacing; the kinds that leave
        // the switch by break get it at the end.
        return { width, taskHeight(option, index) };
    case Kind::title:
        height = topPadding + textHeight(DSFont::largeTitle(), row.text, width) + (myDay ? 0 : 6);
        break;
    case Kind::dateLine:
        // The 6 px are spare room below the text; paint() moves the text down into it by
        // dateLineTopInset.
        height = textHeight(DSFont::caption(), row.text, width) + 6;
        break;
    case Kind::summaryCard:
        // Without a card the row takes no room at all, not even the spacing.
        if (!m_summaryCard)
            return { width, 0 };
        height = summaryCardHeight(width) + summaryCardPadding;
        break;
    case Kind::sectionLabel:
        height = SectionLabel(row.text).heightForWidth(width);
        break;
    case Kind::emptyState: {
        const TaskBoardState::EmptyState empty = m_model.state().emptyState();
        // The same sum that paint() walks down: padding, symbol, 3 px, gap, title, gap, message,
        // padding. With a box of 26 and texts of 18 and 15 px it is 56 + 26 + 3 + 5 + 18 + 5 + 15
        // = 128.
        height = 2 * emptyPadding + DSSymbol::boxSize(emptySymbolPoints) + 3 + emptySpacing
            + textHeight(emptyTitleFont(), empty.title, width) + emptySpacing
            + textHeight(DSFont::caption(), empty.message, width);
        break;
    }
    case Kind::completedHeader:
        height = CompletedSectionHeader(row.count).height();
        break;
    case Kind::tagChips:
        // On this row count carries the chosen filter, not a number of items.
        height = TagFilterChips(TagContentFilter(row.count)).height();
        break;
    case Kind::relatedNote:
        height = RelatedNoteRow(row.text).height();
        break;
    case Kind::taggedNote:
    case Kind::taggedFile:
        height = TagNoteRow(row.text, row.location).height();
        break;
    }
    return { width, int(std::ceil(height)) + spacing };
}

void TaskBoardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const TaskBoardRow &row = m_model.row(index.row());
    if (row.isTask()) {
        m_cards->paint(painter, option, index);
        return;
    }
    const DSAppearance appearance = dsAppearance(&m_view);
    // A row 60 px high leaves 54 to draw in, starting 3 px below its top; the hit tests further
    // down repeat this inset and have to change with it.
    const QRectF rect = QRectF(option.rect).adjusted(0, spacing / 2.0, 0, -spacing / 2.0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (row.kind) {
    case Kind::title:
        // The inset has already taken 3 of the 8 px of topPadding, so 5 are added.
        drawText(painter, rect.adjusted(0, topPadding - spacing / 2.0, 0, 0), DSFont::largeTitle(),
            DSColor::textPrimary().resolve(appearance), row.text, appearance);
        break;
    case Kind::dateLine:
        drawText(painter, rect, DSFont::caption(), DSColor::textSecondary().resolve(appearance), row.text, appearance,
            dateLineTopInset);
        break;
    case Kind::sectionLabel:
        SectionLabel(row.text).paint(painter, rect, appearance);
        break;
    case Kind::emptyState: {
        const TaskBoardState::EmptyState empty = m_model.state().emptyState();
        const QColor muted = DSColor::textMuted().resolve(appearance);
        const qreal box = DSSymbol::boxSize(emptySymbolPoints);
        QRectF area = rect.adjusted(0, emptyPadding, 0, -emptyPadding);
        DSLegibilityShadow::paint(painter, area, appearance, [&](QPainter *p) {
            DSSymbol::paint(p, QRectF(area.left(), area.top(), box, box), empty.symbol, emptySymbolPoints, muted);
            qreal y = area.top() + box + 3 + emptySpacing;
            const qreal titleHeight = textHeight(emptyTitleFont(), empty.title, area.width());
            p->setFont(emptyTitleFont());
            p->setPen(DSColor::textSecondary().resolve(appearance));
            p->drawText(QRectF(area.left(), y, area.width(), titleHeight), textFlags, empty.title);
            y += titleHeight + emptySpacing;
            p->setFont(DSFont::caption());
            p->setPen(muted);
            p->drawText(QRectF(area.left(), y, area.width(), area.bottom() - y), textFlags, empty.message);
        });
        break;
    }
    case Kind::completedHeader:
        CompletedSectionHeader(row.count).paint(painter, rect, appearance, m_turn);
        break;
    case Kind::relatedNote:
        RelatedNoteRow(row.text).paint(painter, rect, appearance);
        break;
    case Kind::tagChips:
        TagFilterChips(TagContentFilter(row.count)).paint(painter, rect, appearance, dsAccent(&m_view));
        break;
    case Kind::taggedNote:
    case Kind::taggedFile:
        // A quarter pixel in on each side, half the width of the card's 0.5 px border, to leave
        // room for the outline within the rectangle.
        TagNoteRow(row.text, row.location)
            .paint(painter, rect.adjusted(0.25, 0.25, -0.25, -0.25), appearance,
                option.state.testFlag(QStyle::State_MouseOver));
        break;
    case Kind::summaryCard: // the card widget covers its row
    case Kind::task:
    case Kind::completedTask:
        break;
    }
    painter->restore();
}

bool TaskBoardDelegate::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // The result tells the list whether the card took the press; clicks on the other kinds are
    // left to the list itself.
    if (index.isValid() && m_model.row(index.row()).isTask())
        return m_cards->editorEvent(event, model, option, index);
    return false;
}

bool TaskBoardDelegate::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (index.isValid() && m_model.row(index.row()).isTask())
        return m_cards->helpEvent(event, view, option, index);
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool TaskBoardDelegate::isOnRelatedNote(
    const QStyleOptionViewItem &option, const QModelIndex &index, const QPoint &pos) const
{
    if (!index.isValid())
        return false;
    const TaskBoardRow &row = m_model.row(index.row());
    if (row.kind != Kind::relatedNote)
        return false;
    const QRectF rect = QRectF(option.rect).adjusted(0, spacing / 2.0, 0, -spacing / 2.0);
    return RelatedNoteRow(row.text).buttonRect(rect).contains(pos);
}

std::optional<TagContentFilter> TaskBoardDelegate::chipAt(
    const QStyleOptionViewItem &option, const QModelIndex &index, const QPoint &pos) const
{
    if (!index.isValid() || m_model.row(index.row()).kind != Kind::tagChips)
        return std::nullopt;
    const QRectF rect = QRectF(option.rect).adjusted(0, spacing / 2.0, 0, -spacing / 2.0);
    // The inverse of the shift in paint(): on a row that starts at y = 100, a click at 115 becomes
    // 115 - 103 = 12 in the chips' own coordinates.
    return TagFilterChips(TagContentFilter(m_model.row(index.row()).count)).filterAt(QPointF(pos) - rect.topLeft());
}

// Goes the other way from chipAt(), from a filter to its place. An empty rectangle tells the
// list's focus ring to go round the whole row instead.
QRectF TaskBoardDelegate::chipRect(
    const QStyleOptionViewItem &option, const QModelIndex &index, TagContentFilter filter) const
{
    if (!index.isValid() || m_model.row(index.row()).kind != Kind::tagChips)
        return {};
    const QRectF rect = QRectF(option.rect).adjusted(0, spacing / 2.0, 0, -spacing / 2.0);
    for (const TagFilterChips::Chip &chip :
        TagFilterChips(TagContentFilter(m_model.row(index.row()).count)).chips()) {
        if (chip.filter == filter)
            return chip.rect.translated(rect.topLeft());
    }
    return {};
}

std::optional<QUrl> TaskBoardDelegate::linkAt(
    const QStyleOptionViewItem &option, const QModelIndex &index, const QPoint &pos) const
{
    if (!index.isValid() || !m_model.row(index.row()).isTask())
        return std::nullopt;
    const QRectF rect = QRectF(option.rect).adjusted(0, spacing / 2.0, 0, -spacing / 2.0);
    // The card is built and laid out again at the width of its row, so that the line breaks, and
    // with them the link's place, match what was painted.
    const std::unique_ptr<TaskCard> card = m_cards->cardFor(option, index);
    const TaskCard::Layout layout = card->layout(rect.width());
    const QString link = card->linkAt(layout, QPointF(pos) - rect.topLeft());
    if (link.isEmpty())
        return std::nullopt;
    return QUrl(link);
}

} // namespace kelvo
