/*
 * Builds the panel that edits one task and keeps its controls equal to the task's record. Control
 * runs in a circle: a control sends a command to the workspace, the model context reports a
 * change, and refresh() writes the record back into the controls. The title and note handlers
 * break the circle by comparing the field with the record before they send an edit. Title edits
 * also go to the shared write-back, which is flushed before the panel changes task. The controls
 * must exist before refresh() runs, as it uses them without null checks.
 */
#include "KelvoViews/TaskViews/Detail/TaskDetailPanel.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSurface.h"
#include "KelvoViews/TaskViews/Detail/CompletionCircle.h"
#include "KelvoViews/TaskViews/Detail/LinkedNoteCard.h"
#include "KelvoViews/TaskViews/Detail/TaskAttachmentsSection.h"
#include "KelvoViews/TaskViews/Detail/TaskPlanningRows.h"
#include "KelvoViews/TaskViews/Detail/TaskStepsSection.h"
#include "KelvoViews/TaskViews/Detail/DetailCard.h"
#include "KelvoViews/ViewKit/DetailPalette.h"
#include "KelvoViews/ViewKit/DetailSymbolButton.h"
#include "KelvoViews/ViewKit/GrowingTextEdit.h"
#include "KelvoState/TaskViews/Detail/TaskDetailActions.h"
#include "KelvoState/TaskViews/Detail/TaskTitleWriteBack.h"
#include "KelvoState/TaskViews/TaskRowActions.h"
#include "KelvoState/Workspace/TaskCommands.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/TodoTask.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kelvo {

namespace {

constexpr qreal panelRadius = DSRadius::panel;
constexpr int shadowBlur = 10;
constexpr int shadowOffsetY = 4;
constexpr qreal shadowOpacity = 0.16;
constexpr int cardGap = 8;
constexpr int footerHeight = 36;

QFont titleFont()
{
    return DSFont::system(15, QFont::DemiBold);
}

// The footer: a row 36 px high under a hairline across its top edge.
class PanelFooter final : public QWidget
{
public:
    explicit PanelFooter(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(footerHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Half a logical pixel is one device pixel on a display scaled by 2. The colour is
        // resolved at each paint, so the line follows the appearance without help from refresh().
        painter.fillRect(QRectF(0, 0, width(), 0.5), DSColor::separator().resolve(dsAppearance(this)));
    }
};

} // namespace

TaskDetailPanel::TaskDetailPanel(
    TodoTask &task, const ViewEnvironment &environment, TaskTitleWriteBack &titleWriteBack, QWidget *parent)
    : QWidget(parent)
    , m_task(&task)
    , m_environment(environment)
    , m_titleWriteBack(titleWriteBack)
{
    // These three are used below without a check, and Q_ASSERT does nothing when QT_NO_DEBUG is
    // defined, so the caller has to guarantee them.
    Q_ASSERT(environment.workspace && environment.context && environment.settings);
    // paintEvent() fills only the rounded body, so the corners and the margins have to show what
    // lies behind the panel.
    setAttribute(Qt::WA_TranslucentBackground);
    // 280 px of body and 8 px of margin on the right make 288 px. The left side has no margin,
    // which is why bodyRect() starts at x = 0.
    setFixedWidth(panelWidth + margin);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFont(DSFont::body());
    setAccessibleName(tr("Task details"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, margin, margin, margin);
    outer->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the bar is hidden: the column still scrolls, and setTask() uses this bar to return to
    // the top.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    auto *content = new QWidget(m_scroll);
    m_sections = new QVBoxLayout(content);
    m_sections->setContentsMargins(12, 12, 12, 12);
    m_sections->setSpacing(0);

    // Card 1: the title row, then the steps.
    auto *titleCard = new DetailCard(2, QMargins(4, 10, 4, 10), content);
    titleCard->column()->addWidget(makeTitleRow(titleCard));
    m_steps = new TaskStepsSection(task, *environment.workspace, titleCard);
    titleCard->column()->addWidget(m_steps);
    addCard(titleCard);

    // Card 2: the planning rows.
    auto *planningCard = new DetailCard(0, QMargins(4, 2, 4, 2), content);
    m_planning = new TaskPlanningRows(task, *environment.workspace, *environment.settings, planningCard);
    planningCard->column()->addWidget(m_planning);
    addCard(planningCard);

    // Card 3: the attachments, which also take Ctrl+V.
    auto *attachmentsCard = new DetailCard(0, QMargins(4, 2, 4, 2), content);
    m_attachments = new TaskAttachmentsSection(task, *environment.workspace, attachmentsCard);
    m_attachments->installPasteShortcut(attachmentsCard);
    attachmentsCard->column()->addWidget(m_attachments);
    addCard(attachmentsCard);

    // The note field.
    auto *noteCard = new DetailCard(0, QMargins(10, 10, 10, 10), content);
    m_note = new GrowingTextEdit(3, 8, false, noteCard);
    m_note->setPlaceholderText(tr("Add note"));
    m_note->setAccessibleName(tr("Note"));
    noteCard->column()->addWidget(m_note);
    connect(m_note, &QTextEdit::textChanged, this, &TaskDetailPanel::noteEdited);
    addCard(noteCard);

    // Card 5: the linked note, while there is one; nothing below it.
    m_linkedNoteCard = new DetailCard(4, QMargins(10, 10, 10, 10), content);
    m_linkedNote = new LinkedNoteCard(task, *environment.workspace, environment.externalTaskMirror, m_linkedNoteCard);
    m_linkedNoteCard->column()->addWidget(m_linkedNote);
    m_sections->addWidget(m_linkedNoteCard);

    // Takes the spare height, so that the cards stay together at the top when they are shorter
    // than the panel.
    m_sections->addStretch(1);
    m_scroll->setWidget(content);
    // setWidget() gives the content a background of its own; the panel's
    // material shows through instead.
    content->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);
    outer->addWidget(makeFooter(this));

    // One coalesced report per turn of the event loop.
    connect(environment.context, &ModelContext::objectsDidChange, this, &TaskDetailPanel::refresh);
    refresh();
}

TaskDetailPanel::~TaskDetailPanel() = default;

void TaskDetailPanel::focusTitle()
{
    m_title->setFocus(Qt::OtherFocusReason);
    m_title->moveCursor(QTextCursor::End);
}

LinkedNoteCard *TaskDetailPanel::linkedNote() const
{
    // The LinkedNoteCard lives as long as the panel; null tells the caller only that it has
    // nothing to show for this task.
    return m_linkedNote->hasContent() ? m_linkedNote : nullptr;
}

void TaskDetailPanel::addCard(QWidget *card)
{
    m_sections->addWidget(card);
    // The gap is an item after the card, not the layout's spacing, so the linked note card can be
    // added last without one.
    m_sections->addSpacing(cardGap);
}

QWidget *TaskDetailPanel::makeTitleRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *items = new QHBoxLayout(row);
    items->setContentsMargins(6, 0, 6, 6);
    items->setSpacing(9);
    // Rounded up, so that the fixed heights below are not smaller than the line: a spacing of 18.2
    // gives 19.
    const int firstLine = int(std::ceil(QFontMetricsF(titleFont()).lineSpacing()));

    // The circle and the star sit on the title's first line, however many
    // lines the title wraps to.
    m_completion = new CompletionCircle(CompletionCircle::task(), row);
    m_completion->setFixedHeight(firstLine);
    items->addWidget(m_completion, 0, Qt::AlignTop);
    // The handler reads m_task at the click, so one connection serves whichever task setTask() has
    // put here.
    connect(m_completion, &QAbstractButton::clicked, this,
        [this] { m_environment.workspace->taskCommands().toggleCompletion(*m_task); });

    m_title = new GrowingTextEdit(1, 0, true, row);
    m_title->setFont(titleFont());
    m_title->setPlaceholderText(tr("Title"));
    m_title->setAccessibleName(tr("Title"));
    items->addWidget(m_title, 1, Qt::AlignTop);
    connect(m_title, &QTextEdit::textChanged, this, &TaskDetailPanel::titleEdited);

    m_star = new DetailSymbolButton(QStringLiteral("star"), 15, DSColor::textMuted(), tr("Mark as important"), row);
    m_star->setFixedHeight(firstLine);
    items->addWidget(m_star, 0, Qt::AlignTop);
    // Refreshes at once instead of waiting for the context's coalesced report, so the star changes
    // within the click.
    connect(m_star, &QAbstractButton::clicked, this, [this] {
        m_environment.workspace->taskCommands().toggleImportant(*m_task);
        refresh();
    });
    return row;
}

QWidget *TaskDetailPanel::makeFooter(QWidget *parent)
{
    auto *footer = new PanelFooter(parent);
    auto *items = new QHBoxLayout(footer);
    items->setContentsMargins(12, 0, 12, 0);

    m_close = new DetailSymbolButton(QStringLiteral("xmark"), 11, DSColor::textMuted(), tr("Close"), footer);
    items->addWidget(m_close);
    connect(m_close, &QAbstractButton::clicked, this, &TaskDetailPanel::closeRequested);
    // This stretch and the equal one after the label centre the date in the space between the two
    // buttons.
    items->addStretch(1);

    m_created = new QLabel(footer);
    m_created->setFont(DSFont::caption());
    items->addWidget(m_created);
    items->addStretch(1);

    m_delete = new DetailSymbolButton(QStringLiteral("trash"), 11, DSColor::textMuted(), tr("Delete task"), footer);
    m_delete->setToolTip(tr("Delete task"));
    items->addWidget(m_delete);
    connect(m_delete, &QAbstractButton::clicked, this,
        [this] { m_environment.workspace->taskCommands().requestDeletion(*m_task); });
    return footer;
}

void TaskDetailPanel::setTask(TodoTask &task)
{
    // Returning here also keeps the scroll position when the same task is shown again.
    if (&task == m_task)
        return;
    // The previous task's line gets its last title now, not 0.6 s later.
    m_titleWriteBack.flush();
    // m_task has to change before refresh() fills the fields. Setting the new title can run
    // titleEdited(), which compares with m_task and writes to it; with the old task still there,
    // the new task's title would be stored in the old one.
    m_task = &task;
    m_steps->setTask(task);
    m_planning->setTask(task);
    m_attachments->setTask(task);
    m_linkedNote->setTask(task);
    refresh();
    m_scroll->verticalScrollBar()->setValue(0);
}

// QTextEdit emits textChanged for text set by code and for formatting as well as for typing. When
// refresh() puts "Buy milk" in the field, it equals the record and nothing is sent; when the user
// makes it "Buy milk today", it differs and is stored.
void TaskDetailPanel::titleEdited()
{
    const QString text = m_title->text();
    if (text == m_task->title())
        return;
    m_environment.workspace->taskCommands().editTitle(*m_task, text);
    // The write-back is given the task, not the text, so the edit has to come first.
    m_titleWriteBack.titleChanged(*m_task);
}

void TaskDetailPanel::noteEdited()
{
    const QString text = m_note->text();
    // The same guard as in titleEdited(): a note that refresh() has just copied from the record is
    // not sent back as an edit.
    if (text != m_task->noteText())
        m_environment.workspace->taskCommands().editNoteText(*m_task, text);
}

void TaskDetailPanel::refresh()
{
    const TodoTask &task = *m_task;
    const bool done = task.isCompleted();
    m_completion->setDone(done, tr("Reopen task"), tr("Complete task"));
    m_title->setText(task.title());
    m_title->setStrikeOut(done);

    const bool important = task.isImportant();
    m_star->setSymbol(important ? QStringLiteral("star.fill") : QStringLiteral("star"));
    m_star->setColor(important ? dsAccent(this).color() : DSColor::textMuted());
    m_star->setLabel(important ? tr("Remove importance") : tr("Mark as important"));

    m_steps->refresh();
    m_planning->refresh();
    m_attachments->refresh();
    m_note->setText(task.noteText());
    m_linkedNote->refresh();
    // The whole card is hidden, not just its content, so that no empty card remains. hasContent()
    // is asked after the linked note has been refreshed, so the answer fits the current task.
    m_linkedNoteCard->setVisible(m_linkedNote->hasContent());

    m_created->setText(TaskDetailActions::createdText(task, Calendar::current()));
    setDetailTextColor(m_created, DSColor::textMuted());
}

QRectF TaskDetailPanel::bodyRect() const
{
    // In a panel 600 px high this is 280 by 584 px at (0, 8), which leaves 8 px free above and
    // below.
    return QRectF(0, margin, panelWidth, height() - 2 * margin);
}

// A palette change can arrive while the constructor is still running. m_created is made after the
// other controls that refresh() touches, so once it is set refresh() can run.
void TaskDetailPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new appearance: the colours set from tokens are resolved again.
    if (event->type() == QEvent::PaletteChange && m_created)
        refresh();
}

void TaskDetailPanel::mousePressEvent(QMouseEvent *event)
{
    // A click on the panel's own background is the panel's: the host takes
    // clicks on its empty space as a request to close the panel.
    event->accept();
}

void TaskDetailPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // Accepted like the press, since an ignored release would go on to the parent widget.
    event->accept();
}

void TaskDetailPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DSAppearance appearance = dsAppearance(this);
    const QRectF body = bodyRect();
    // Sliced from a small cached shadow: a new height blurs nothing.
    dsPaintRoundedShadow(
        &painter, body.toRect().translated(0, shadowOffsetY), panelRadius, shadowOpacity, shadowBlur);

    // Linux has no translucent window material: the window colour, mostly
    // opaque, with the panel's dark veil over it.
    QPainterPath shape;
    shape.addRoundedRect(body, panelRadius, panelRadius);
    const QColor material = dsOpacity(DSColor::windowBackground().resolve(appearance), 0.92);
    // The alpha is cut to a whole number: 40 of 255 in a dark appearance, 12 in a light one.
    const QColor veil(0, 0, 0, int(255 * (appearance.isDark() ? 0.16 : 0.05)));
    // Veil and material become one colour first, so the shape is filled once and its smoothed edge
    // is blended once.
    painter.fillPath(shape, dsOver(veil, material));
    painter.setPen(QPen(DSColor::separator().resolve(appearance), 0.5));
    painter.setBrush(Qt::NoBrush);
    // A pen 0.5 px wide reaches 0.25 px to each side of its path. Moving the path in by 0.25 px
    // keeps the outline within the body's edge.
    painter.drawRoundedRect(body.adjusted(0.25, 0.25, -0.25, -0.25), panelRadius, panelRadius);
}

} // namespace kelvo
