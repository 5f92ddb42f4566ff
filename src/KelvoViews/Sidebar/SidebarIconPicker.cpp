/*
 * Builds a grid of buttons, one for each icon choice, and emits chosen() with the symbol of the
 * one clicked. The cells are kept in grid order, and that index is what the keyboard works on: an
 * event filter on each cell turns Return into a click and arrows into steps through the list. The
 * highlight belongs to the symbol given at construction and does not move with a click.
 */
#include "KelvoViews/Sidebar/SidebarIconPicker.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSReturnKey.h"
#include "DesignSystem/DSSymbol.h"
#include "KelvoState/Sidebar/SidebarPresenter.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>

namespace kelvo {

namespace {

// Used both to place the cells and as the step of Up and Down, which must agree.
constexpr int columns = 5;

class IconCell final : public QAbstractButton
{
public:
    IconCell(const QString &symbol, bool isCurrent, QWidget *parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
        , m_current(isCurrent)
    {
        setFixedSize(30, 28);
        setToolTip(symbol);
        setAccessibleName(symbol);
        setCheckable(true);
        setChecked(isCurrent); // read as "selected" by assistive technologies
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DSAppearance appearance = dsAppearance(this);
        const DSAccent &accent = dsAccent(this);
        // Painting goes by m_current, not isChecked(), which a click toggles.
        const qreal line = m_current ? 1 : 0.5;
        const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
        painter.setBrush(m_current ? accent.tint().resolve(appearance)
                                   : DSColor::secondaryBackground().resolve(appearance));
        painter.setPen(QPen(m_current ? accent.tintBorder().resolve(appearance)
                                      : DSColor::separator().resolve(appearance),
            line));
        painter.drawRoundedRect(box, 6, 6);
        DSSymbol::paint(&painter, QRectF(rect()), m_symbol, 13,
            m_current ? accent.color().resolve(appearance) : DSColor::textPrimary().resolve(appearance));
    }

private:
    QString m_symbol;
    bool m_current;
};

} // namespace

SidebarIconPicker::SidebarIconPicker(const QString &current, QWidget *parent)
    : QWidget(parent)
    , m_current(current)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    const QStringList &icons = SidebarPresenter::iconChoices();
    for (qsizetype index = 0; index < icons.size(); ++index) {
        const QString symbol = icons[index];
        auto *cell = new IconCell(symbol, symbol == current, this);
        connect(cell, &QAbstractButton::clicked, this, [this, symbol] { Q_EMIT chosen(symbol); });
        cell->installEventFilter(this);
        // Filled row by row: index 7 lands in row 1, column 2, counted from 0.
        grid->addWidget(cell, int(index / columns), int(index % columns));
        m_cells.append(cell);
        // The first cell becomes the proxy because none is set yet, and the current symbol's cell
        // replaces it when reached. If the current symbol is not among the choices, the first cell
        // stays.
        if (symbol == current || !focusProxy())
            setFocusProxy(cell);
    }
}

bool SidebarIconPicker::eventFilter(QObject *watched, QEvent *event)
{
    const qsizetype at = m_cells.indexOf(qobject_cast<QWidget *>(watched));
    if (at < 0 || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (dsClickOnReturn(static_cast<QAbstractButton *>(m_cells[at]), key))
        return true;
    // Arrows on the keypad carry the keypad modifier and still count; with Shift, Ctrl or another
    // modifier the key is passed on.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return QWidget::eventFilter(watched, event);
    // Steps go through the list, not the visual row: Right from index 4 gives 5, the start of the
    // next row, and Up from 3 gives -2, outside the grid.
    qsizetype target = -1;
    switch (key->key()) {
    case Qt::Key_Left:
        target = at - 1;
        break;
    case Qt::Key_Right:
        target = at + 1;
        break;
    case Qt::Key_Up:
        target = at - columns;
        break;
    case Qt::Key_Down:
        target = at + columns;
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    // With 12 icons, Down from 8 gives 13, and the focus stays put.
    if (target >= 0 && target < m_cells.size())
        m_cells[target]->setFocus(Qt::OtherFocusReason);
    // Consumed even at the edge, or the button's own arrow handling could move the focus
    // elsewhere.
    return true;
}

} // namespace kelvo
