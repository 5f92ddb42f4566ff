/*
 * Keeps one day's column in step with the board state. setColumn() stores the day's data and calls
 * rebuild(), which collects the cards in m_order, open tasks first, then lets updateField() open
 * or close the inline field and arrange() lay everything out. Clicks, typed titles and drops are
 * passed to WeekBoardState together with m_column.day. The field in turn follows the state's
 * addingDayChanged signal, so it is opened and closed in updateField() and not where the key or
 * click arrives. setColumn() has to run before the column stands for a day.
 */
#include "KelvoViews/TaskViews/WeekDayColumn.h"

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFocusRing.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSLegibilityShadow.h"
#include "DesignSystem/DSSurface.h"
#include "KelvoViews/ViewKit/ToolbarIcon.h"
#include "KelvoState/Common/DragPayload.h"
#include "KelvoViews/TaskViews/CompletedSectionHeader.h"
#include "KelvoViews/TaskViews/FoldHeaderButton.h"
#include "KelvoState/TaskViews/WeekBoardState.h"
#include "KelvoViews/TaskViews/WeekTaskCardView.h"
#include "KelvoState/Workspace/WorkspaceState.h"

#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <utility>

namespace kelvo {

namespace {

constexpr int padding = 6;
constexpr qreal headingPoints = 11;

// The day's heading text: "Mon 14", semibold and in the accent colour for
// today, with the legibility shadow.
class DayHeadingText final : public QWidget
{
public:
    explicit DayHeadingText(QWidget *parent)
        : QWidget(parent)
    {
        // The ignored width keeps a long weekday name from widening the column; paintEvent()
        // shortens the text to the width it gets.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    void setDay(const QString &weekday, const QString &number, bool today)
    {
        m_weekday = weekday;
        m_number = number;
        m_today = today;
        // The text is painted by hand, so assistive tools can read it only through this name.
        setAccessibleName(weekday + QLatin1Char(' ') + number);
        update();
    }

    QSize sizeHint() const override
    {
        // Measured in semibold whether or not the day is today, so the heading keeps its height
        // when today moves to another column.
        return { 40, int(std::ceil(QFontMetricsF(DSFont::system(int(headingPoints), QFont::DemiBold)).height())) };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DSAppearance appearance = dsAppearance(this);
        const QColor color = m_today ? dsAccent(this).color().resolve(appearance)
                                     : DSColor::textSecondary().resolve(appearance);
        const QFont font = DSFont::system(int(headingPoints), m_today ? QFont::DemiBold : QFont::Normal);
        const QFontMetricsF metrics(font);
        // The drawing goes through the painter handed to the callback, p, and not through the
        // outer one, so that the shadow helper decides where the text lands.
        DSLegibilityShadow::paint(&painter, QRectF(rect()), appearance, [&](QPainter *p) {
            p->setFont(font);
            p->setPen(color);
            const QString text = m_weekday + QLatin1Char(' ') + m_number;
            p->drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter,
                metrics.elidedText(text, Qt::ElideRight, width()));
        });
    }

private:
    QString m_weekday;
    QString m_number;
    bool m_today = false;
};

// The frame of the inline field: a rounded translucent card with a hairline
// border, the field inside padded 9 by 7.
class FieldFrame final : public QWidget
{
public:
    explicit FieldFrame(QWidget *parent)
        : QWidget(parent)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const DSAppearance appearance = dsAppearance(this);
        dsPaintRoundedSurface(&painter, QRectF(rect()), WeekDayColumn::cornerRadius,
            dsOpacity(DSColor::cardBackground().resolve(appearance), 0.8), DSColor::cardBorder().resolve(appearance),
            0.5);
    }
};

} // namespace

WeekDayColumn::WeekDayColumn(WeekBoardState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setAcceptDrops(true);
    // The width comes from the board sharing its space, not from the cards' size hints; only the
    // minimum below limits how narrow a column gets.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    setMinimumWidth(minimumWidth);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(6);

    m_heading = new QWidget(this);
    auto *heading = new QHBoxLayout(m_heading);
    heading->setContentsMargins(4, 2, 0, 0);
    heading->setSpacing(4);
    // Must stay the first item of the heading's layout: setColumn() fetches item 0 and casts it to
    // DayHeadingText without a check.
    heading->addWidget(new DayHeadingText(m_heading), 1);
    m_add = new ToolbarIcon(QStringLiteral("plus"), tr("New task on this day"), m_heading);
    m_add->setSymbolSize(11, 18);
    m_add->setColor(DSColor::textMuted());
    heading->addWidget(m_add, 0);
    // Reads m_column.day at the time of the click, so the button needs no new connection when the
    // column is given another day.
    connect(m_add, &QAbstractButton::clicked, this, [this] { m_state.startAdding(m_column.day); });

    connect(&m_state, &WeekBoardState::addingDayChanged, this, &WeekDayColumn::updateField);
}

WeekDayColumn::~WeekDayColumn() = default;

// Takes over a day's data. Clean-up for the old day comes first, while m_column still names it:
// cancelNewTask() needs the old day. With the same day again, an open field and its text survive
// and only the cards and heading are refreshed.
void WeekDayColumn::setColumn(const TaskWeekColumn &column, const QList<QDateTime> &weekDays, bool isToday)
{
    if (column.day != m_column.day) {
        // Another day: the state of the old one goes with it. The field is
        // let go of before it is destroyed: its destructor still sends it
        // the loss of focus, when it is no line edit any more.
        setDropTargeted(false);
        if (m_fieldFrame) {
            // With m_field null, eventFilter() no longer matches the dying field, so the loss of
            // focus sent during the delete does not reach the state.
            m_field = nullptr;
            delete std::exchange(m_fieldFrame, nullptr);
            m_state.cancelNewTask(m_column.day);
        }
    }
    m_column = column;
    m_weekDays = weekDays;
    m_isToday = isToday;
    const Calendar calendar = m_state.calendar();
    const QDate date = calendar.localDate(column.day);
    static_cast<DayHeadingText *>(m_heading->layout()->itemAt(0)->widget())
        ->setDay(calendar.locale().dayName(date.dayOfWeek(), QLocale::ShortFormat), QString::number(date.day()),
            isToday);
    rebuild();
    update();
}

// Gets the task's card by way of the previous ones and records it in m_cards for the next rebuild.
// The caller adds it to m_order, since the hash keeps no order.
WeekTaskCardView *WeekDayColumn::cardFor(TodoTask *task, WeekTaskCardView::Cards &previous)
{
    WeekTaskCardView *card = WeekTaskCardView::reuse(
        previous, *task, m_weekDays, false, m_state.workspace(), m_state.calendar(), this);
    m_cards.insert(task, card);
    return card;
}

void WeekDayColumn::rebuild()
{
    WeekTaskCardView::Cards previous;
    // Moves the old cards aside and leaves m_cards empty for cardFor() to fill; those not taken up
    // again are discarded below.
    previous.swap(m_cards);
    m_order.clear();
    for (TodoTask *task : std::as_const(m_column.tasks))
        m_order.append(cardFor(task, previous));
    // Taken between the two loops, as it marks where the completed cards begin. With 3 open and 2
    // listed completed tasks it is 3 while m_order ends up with 5 cards.
    m_openCount = int(m_order.size());

    // The header needs the setting and at least one completed task. The cards below it also need
    // the workspace's showsCompleted, so a folded section has a header and a count but adds
    // nothing to m_order.
    const bool showsCompleted = m_state.showsCompletedSections() && !m_column.completed.isEmpty();
    if (showsCompleted && !m_completedHeader) {
        m_completedHeader = new FoldHeaderButton(CompletedSectionHeader::tr("Completed"), 0, 0, this);
        m_completedHeader->setExpanded(m_state.workspace().showsCompleted(), false);
        connect(m_completedHeader, &QAbstractButton::clicked, this,
            [this] { CompletedSectionHeader::toggle(m_state.workspace()); });
    } else if (!showsCompleted && m_completedHeader) {
        delete m_completedHeader;
        m_completedHeader = nullptr;
    }
    if (m_completedHeader) {
        m_completedHeader->setCount(int(m_column.completed.size()));
        if (m_state.workspace().showsCompleted()) {
            for (TodoTask *task : std::as_const(m_column.completed))
                m_order.append(cardFor(task, previous));
        }
    }

    // Cards of tasks that left the day.
    WeekTaskCardView::discard(previous);
    // updateField() returns early when the field is already as it should be, so arrange() is
    // called here in any case to place the new cards.
    updateField();
    arrange();
}

void WeekDayColumn::arrange()
{
    // Deletes only the layout items, including the old stretch. The widgets are children of the
    // column and are added again below.
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    m_layout->addWidget(m_heading);
    for (int index = 0; index < m_order.size(); ++index) {
        // The field and the header go before the first completed card. With 2 open and 1 completed
        // card that happens at index 2. With no completed cards the loop ends before reaching
        // m_openCount, and the block after it adds them instead, so they are never added twice.
        if (index == m_openCount && m_fieldFrame)
            m_layout->addWidget(m_fieldFrame);
        if (index == m_openCount && m_completedHeader)
            m_layout->addWidget(m_completedHeader);
        m_layout->addWidget(m_order.at(index));
        m_order.at(index)->show();
    }
    if (m_openCount == m_order.size()) {
        if (m_fieldFrame)
            m_layout->addWidget(m_fieldFrame);
        if (m_completedHeader)
            m_layout->addWidget(m_completedHeader);
    }
    // Takes up the spare height, keeping the pieces together at the top of the column.
    m_layout->addStretch(1);

    // Tab goes through the day in its order: the plus button, the open
    // tasks' cards, the field, the completed header and its cards; then on
    // to the next day.
    QList<QWidget *> chain { m_add };
    for (int index = 0; index < m_order.size(); ++index) {
        if (index == m_openCount) {
            if (m_fieldFrame)
                chain.append(m_field);
            if (m_completedHeader)
                chain.append(m_completedHeader);
        }
        chain.append(m_order.at(index));
    }
    if (m_openCount == m_order.size()) {
        if (m_fieldFrame)
            chain.append(m_field);
        if (m_completedHeader)
            chain.append(m_completedHeader);
    }
    // setTabOrder() links just two widgets, so the chain is built pair by pair. It has to be
    // redone with each arrangement, because cards come and go.
    for (qsizetype index = 1; index < chain.size(); ++index)
        QWidget::setTabOrder(chain.at(index - 1), chain.at(index));
}

// Brings the field in line with the state, in either direction. It runs on each change of the
// adding day and on each rebuild; when nothing changed for this day it returns early, which keeps
// typed text. A column that has not been given a day has an invalid one and opens no field.
void WeekDayColumn::updateField()
{
    const bool adding = m_state.isAdding(m_column.day) && m_column.day.isValid();
    if (adding == bool(m_fieldFrame))
        return;
    if (!adding) {
        // Closed from the keyboard (Escape, Return with nothing typed): the
        // keyboard goes back to the day's plus button rather than on down
        // the window.
        if (m_field && m_field->hasFocus())
            m_add->setFocus(Qt::OtherFocusReason);
        // The field may be the sender of the event that closed it.
        m_fieldFrame->hide();
        m_fieldFrame->deleteLater();
        // Cleared at once although the widgets live until the event loop deletes them: arrange()
        // then leaves the field out, and eventFilter() ignores its late events.
        m_fieldFrame = nullptr;
        m_field = nullptr;
        arrange();
        return;
    }
    m_fieldFrame = new FieldFrame(this);
    auto *frame = new QHBoxLayout(m_fieldFrame);
    frame->setContentsMargins(9, 7, 9, 7);
    m_field = new QLineEdit(m_fieldFrame);
    m_field->setFrame(false);
    m_field->setFont(DSFont::body());
    m_field->setPlaceholderText(tr("New task"));
    QPalette palette = m_field->palette();
    const DSAppearance appearance = dsAppearance(this);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, DSColor::textPrimary().resolve(appearance));
    palette.setColor(QPalette::PlaceholderText, DSColor::textMuted().resolve(appearance));
    m_field->setPalette(palette);
    frame->addWidget(m_field);
    // The ring goes round the field's card, as round the new-task bar.
    DSFocusRing::setTarget(m_field, m_fieldFrame, cornerRadius);
    m_field->installEventFilter(this);
    // The title is read and the field emptied before submitting, because an empty title closes the
    // field and updateField() then sets m_field to null.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        const QString title = m_field->text();
        m_field->clear();
        m_state.submitNewTask(m_column.day, title);
    });
    arrange();
    // Shown explicitly before the focus is set, as a hidden widget can't take the keyboard yet.
    m_fieldFrame->show();
    m_field->setFocus(Qt::OtherFocusReason);
}

bool WeekDayColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && m_field) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_field->clear();
            m_state.cancelNewTask(m_column.day);
            // Taken here, so Escape goes no further to the field or its parents. m_field may be
            // null by now and must not be used after the cancel.
            return true;
        }
        // The event is not consumed: the line edit still has to handle its own loss of focus. It
        // outlives this call even when the cancel closes it, since updateField() deletes it later.
        if (event->type() == QEvent::FocusOut) {
            // Only focus that moved to something else in the window closes
            // the field: not a menu, not another window.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                m_field->clear();
                m_state.cancelNewTask(m_column.day);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QList<WeekTaskCardView *> WeekDayColumn::cards() const
{
    return m_order;
}

// Turns only the chevron; the completed cards themselves appear or go in rebuild().
void WeekDayColumn::setCompletedExpanded(bool expanded, bool animated)
{
    if (m_completedHeader)
        m_completedHeader->setExpanded(expanded, animated);
}

QColor WeekDayColumn::fillColor() const
{
    const DSAppearance appearance = dsAppearance(this);
    if (m_dropTargeted)
        return dsAccent(this).tint().resolve(appearance);
    return dsOpacity(DSColor::cardBackground().resolve(appearance), m_isToday ? 0.34 : 0.18);
}

void WeekDayColumn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const DSAppearance appearance = dsAppearance(this);
    const QColor border = m_dropTargeted ? dsAccent(this).tintBorder().resolve(appearance) : QColor(Qt::transparent);
    dsPaintRoundedSurface(&painter, QRectF(rect()), cornerRadius, fillColor(), border, m_dropTargeted ? 1 : 0);
}

void WeekDayColumn::setDropTargeted(bool targeted)
{
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    update();
}

void WeekDayColumn::dragEnterEvent(QDragEnterEvent *event)
{
    // Only the program's own drags move records; text from other programs
    // is never taken for a task id.
    const std::optional<DragPayload::Drop> drop = DragPayload::read(event->mimeData());
    if (drop && drop->fromThisProgram) {
        event->acceptProposedAction();
        setDropTargeted(true);
    } else {
        event->ignore();
    }
}

// m_dropTargeted remembers what dragEnterEvent() decided, so the payload isn't read again for each
// movement.
void WeekDayColumn::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_dropTargeted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void WeekDayColumn::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropTargeted(false);
    event->accept();
}

void WeekDayColumn::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight has to be removed here, whether or
    // not the drop is taken.
    setDropTargeted(false);
    const std::optional<DragPayload::Drop> drop = DragPayload::read(event->mimeData());
    // handleDrop() comes last in the condition, so only the program's own payload reaches it. When
    // it returns false, as for a task already due this day, the drop is ignored.
    if (drop && drop->fromThisProgram && m_state.handleDrop({ drop->text }, m_column.day)) {
        // The move is the store's: the source removes nothing.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace kelvo
