/*
 * Shows a task's steps as a progress row, a list of step rows and a field for adding one. The
 * constructor, setTask() and a submitted step all end in refresh(), which reads the steps in order
 * and compares them with m_rows. If they match, the rows are only refreshed; if not, the list is
 * put together again around the rows that can stay. m_rows and m_rowsLayout must hold the same
 * rows in the same order, as the comparison and the handing on of the keyboard go by index.
 */
#include "KelvoViews/TaskViews/Detail/TaskStepsSection.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbolView.h"
#include "KelvoState/TaskViews/Detail/TaskDetailActions.h"
#include "KelvoViews/TaskViews/Detail/PlainLineEdit.h"
#include "KelvoViews/TaskViews/Detail/StepRow.h"
#include "KelvoViews/ViewKit/DetailPalette.h"
#include "KelvoViews/ViewKit/DetailSymbolButton.h"
#include "KelvoViews/ViewKit/FocusHandOver.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvo {

// Two capsules 72 × 3: the track, and over it the part done in the accent.
class TaskStepsSection::ProgressBar final : public QWidget
{
public:
    static constexpr qreal length = 72;

    explicit ProgressBar(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(int(length), 3);
    }

    void setFraction(qreal fraction)
    {
        // qFuzzyCompare() is relative and of no use next to 0, so both sides are moved up by 1: 0
        // against 0 is compared as 1 against 1 and returns early, 0.2 against 0.4 as 1.2 against
        // 1.4 and repaints.
        if (qFuzzyCompare(fraction + 1, m_fraction + 1))
            return;
        m_fraction = fraction;
        update();
    }
    // With 2 of 5 steps done the fraction is 0.4 and the fill 28.8 px wide.
    qreal fill() const { return m_fraction * length; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Resolved at each paint and not stored, so a repaint after a change of appearance takes
        // the new colours.
        const DSAppearance appearance = dsAppearance(this);
        painter.setBrush(DSColor::separator().resolve(appearance));
        painter.drawRoundedRect(QRectF(0, 0, length, 3), 1.5, 1.5);
        if (fill() > 0) {
            painter.setBrush(dsAccent(this).color().resolve(appearance));
            painter.drawRoundedRect(QRectF(0, 0, fill(), 3), 1.5, 1.5);
        }
    }

private:
    qreal m_fraction = 0;
};

TaskStepsSection::TaskStepsSection(TodoTask &task, WorkspaceState &workspace, QWidget *parent)
    : QWidget(parent)
    , m_task(&task)
    , m_workspace(workspace)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    // Indented to the title's text: 6 + 16 + 9.
    m_progress = new QWidget(this);
    auto *progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(31, 0, 0, 6);
    progress->setSpacing(6);
    m_bar = new ProgressBar(m_progress);
    progress->addWidget(m_bar, 0, Qt::AlignVCenter);
    m_progressText = new QLabel(m_progress);
    m_progressText->setFont(DSFont::caption());
    progress->addWidget(m_progressText, 0, Qt::AlignVCenter);
    progress->addStretch(1);
    column->addWidget(m_progress);

    // The step rows have a layout of their own, so that refresh() can append at its end and still
    // stay above the field.
    auto *rows = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(2);
    column->addWidget(rows);

    auto *add = new QWidget(this);
    auto *addItems = new QHBoxLayout(add);
    addItems->setContentsMargins(6, 5, 6, 5);
    addItems->setSpacing(9);
    auto *plus = new DSSymbolView(QStringLiteral("plus"), 13, dsAccent(this).textAccent(), add);
    plus->setFixedWidth(16);
    addItems->addWidget(plus, 0, Qt::AlignVCenter);
    m_newStep = new PlainLineEdit(add);
    m_newStep->setAccessibleName(tr("New step"));
    addItems->addWidget(m_newStep, 1, Qt::AlignVCenter);
    connect(m_newStep, &QLineEdit::returnPressed, this, [this] {
        // Only an accepted text is cleared; when submitNewStep() returns false it stays in the
        // field.
        if (TaskDetailActions::submitNewStep(m_workspace, *m_task, m_newStep->text()))
            m_newStep->clear();
        // Adds the new step's row and updates the placeholder. The field itself is not rebuilt, so
        // it keeps the keyboard for the next step.
        refresh();
    });
    column->addWidget(add);
    refresh();
}

// Rows whose steps are not in the new task are replaced by refresh(). Between two tasks without
// steps the empty lists match, and only the placeholder is set again.
void TaskStepsSection::setTask(TodoTask &task)
{
    m_task = &task;
    refresh();
}

QString TaskStepsSection::progressText() const
{
    return m_progressText->text();
}

qreal TaskStepsSection::progressFill() const
{
    return m_bar->fill();
}

void TaskStepsSection::refresh()
{
    const QList<TaskStep *> steps = TaskDetailActions::sortedSteps(*m_task);
    const int done = TaskDetailActions::completedStepCount(*m_task);
    m_progress->setVisible(!steps.isEmpty());
    // Also keeps the division below from running with a count of 0.
    if (!steps.isEmpty()) {
        m_progressText->setText(TaskDetailActions::progressText(*m_task));
        setDetailTextColor(m_progressText, DSColor::textMuted());
        m_progress->setAccessibleName(tr("%1 of %2 steps completed").arg(done).arg(steps.size()));
        m_bar->setFraction(qreal(done) / qreal(steps.size()));
    }
    m_newStep->setPlaceholderText(TaskDetailActions::newStepPlaceholder(*m_task));

    // Same steps in the same order, compared by address. A mere change of order, A B to B A, fails
    // the test and goes through the rebuild, where both rows are kept and laid out anew.
    bool same = steps.size() == m_rows.size();
    for (qsizetype index = 0; same && index < steps.size(); ++index)
        same = &m_rows.at(index)->step() == steps.at(index);
    if (same) {
        for (StepRow *row : std::as_const(m_rows))
            row->refresh();
        return;
    }
    // Rows of steps that stay are kept (a field being typed in keeps its
    // focus); the others go, and new ones come in step order. A row that
    // goes with the keyboard (its step deleted by its button) hands it to
    // the row that takes its place, the one before it at the end, else to
    // the field that adds a step; the section holds it meanwhile, so that
    // it does not run on down the window.
    QList<StepRow *> kept;
    qsizetype focusedGone = -1;
    for (qsizetype index = 0; index < m_rows.size(); ++index) {
        StepRow *row = m_rows.at(index);
        if (steps.contains(&row->step())) {
            kept.append(row);
            continue;
        }
        if (holdsWindowFocus(row)) {
            focusedGone = index;
            setFocus(Qt::OtherFocusReason);
        }
        m_rowsLayout->removeWidget(row);
        // The row may be going because of a click on its own button that is still being handled.
        // It is hidden now and deleted later from the event loop, as deleting it here could
        // destroy the sender in the middle of its signal.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    for (TaskStep *step : steps) {
        auto it = std::find_if(kept.begin(), kept.end(), [step](StepRow *row) { return &row->step() == step; });
        StepRow *row = it != kept.end() ? *it : new StepRow(*step, *m_task, m_workspace, this);
        // Taking each row out and appending it makes the layout follow the step order; for a new
        // row the removal does nothing. When A B C becomes A C D, B has gone above, A and C move
        // to the end in turn, and D is made after them.
        m_rowsLayout->removeWidget(row);
        m_rowsLayout->addWidget(row);
        row->refresh();
        row->show();
        m_rows.append(row);
    }
    // Acts only if the section still has the keyboard, so focus that went elsewhere meanwhile is
    // not pulled back. With three rows, deleting row 0 leads to the new row 0, and deleting row 2
    // to min(2, 1) = 1, the row before it.
    if (focusedGone >= 0 && window()->focusWidget() == this) {
        if (m_rows.isEmpty())
            m_newStep->setFocus(Qt::OtherFocusReason);
        else
            m_rows.at(std::min(focusedGone, m_rows.size() - 1))
                ->deleteButton()
                ->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace kelvo
