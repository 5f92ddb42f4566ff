#include "KelvoViews/Sidebar/SidebarIconPicker.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSymbol.h"
#include "KelvoState/Sidebar/SidebarPresenter.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QGridLayout>
#include <QPainter>

namespace kelvo {

namespace {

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
        grid->addWidget(cell, int(index / 5), int(index % 5));
        m_cells.append(cell);
    }
}

} // namespace kelvo
