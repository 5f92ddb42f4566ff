/*
 * Measures and paints a folding section line, and flips the workspace flag its click stands for.
 * paint() takes the vertical insets off its rectangle and hands the rest to paintLine(), which
 * other headers can call directly. lineHeight() and lineWidth() use the same fonts, chevron box
 * and spacing as paintLine(), so a change to the drawing has to be made in them as well.
 */
#include "KelvoViews/TaskViews/CompletedSectionHeader.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSLegibilityShadow.h"
#include "DesignSystem/DSSymbol.h"
#include "KelvoState/Workspace/WorkspaceState.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kelvo {

namespace {
constexpr int chevronPoints = 8;
}

void CompletedSectionHeader::toggle(WorkspaceState &workspace)
{
    workspace.setShowsCompleted(!workspace.showsCompleted());
}

qreal CompletedSectionHeader::lineHeight()
{
    // The count's caption font is not measured, so it has to stay no taller than these two.
    return std::max(QFontMetricsF(DSFont::sectionLabel()).height(), DSSymbol::boxSize(chevronPoints));
}

qreal CompletedSectionHeader::lineWidth(const QString &title, int count)
{
    return DSSymbol::boxSize(chevronPoints) + spacing + QFontMetricsF(DSFont::sectionLabel()).horizontalAdvance(title)
        + spacing + QFontMetricsF(DSFont::caption()).horizontalAdvance(QString::number(count));
}

qreal CompletedSectionHeader::height() const
{
    return topInset + lineHeight() + bottomInset;
}

void CompletedSectionHeader::paint(
    QPainter *painter, const QRectF &rect, const DSAppearance &appearance, qreal turn) const
{
    paintLine(painter, rect.adjusted(0, topInset, 0, -bottomInset), appearance, turn, tr("Completed"), m_count);
}

void CompletedSectionHeader::paintLine(QPainter *painter, const QRectF &line, const DSAppearance &appearance,
    qreal turn, const QString &title, int count)
{
    const QColor color = DSColor::textMuted().resolve(appearance);
    const qreal box = DSSymbol::boxSize(chevronPoints);
    const QFont bold = DSFont::sectionLabel();
    const QFont regular = DSFont::caption();
    const QString number = QString::number(count);
    DSLegibilityShadow::paint(painter, line, appearance, [&](QPainter *p) {
        const QRectF chevron(line.left(), line.center().y() - box / 2, box, box);
        p->save();
        // The origin moves to the chevron's centre so that it turns in place. Qt's y axis points
        // down, so positive angles turn clockwise: a turn of 0.5 gives 45 degrees, and 1 points it
        // down.
        p->translate(chevron.center());
        p->rotate(90 * turn);
        DSSymbol::paint(p, QRectF(-box / 2, -box / 2, box, box), u"chevron.right", chevronPoints, color);
        p->restore();
        qreal x = chevron.right() + spacing;
        p->setPen(color);
        p->setFont(bold);
        const qreal titleWidth = QFontMetricsF(bold).horizontalAdvance(title);
        // The spare pixel keeps rounding from clipping the title's last glyph; the count's
        // position leaves it out.
        p->drawText(QRectF(x, line.top(), titleWidth + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        x += titleWidth + spacing;
        p->setFont(regular);
        // The count gets what is left of the line, so a line narrower than lineWidth() cuts it
        // first.
        p->drawText(QRectF(x, line.top(), line.right() - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter, number);
    });
}

QString CompletedSectionHeader::accessibleText(bool expanded) const
{
    return expanded ? tr("Completed, %n task(s), shown", nullptr, m_count)
                    : tr("Completed, %n task(s), hidden", nullptr, m_count);
}

} // namespace kelvo
