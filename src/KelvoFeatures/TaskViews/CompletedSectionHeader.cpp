/*
 * Measures and paints the fold header of the completed tasks, and supplies its click action and
 * accessible text. height() and paint() use the same insets and chevron box, so a row of that
 * height fits the drawing. The fold state is not kept here: toggle() flips it in the workspace,
 * and the caller passes it to the other methods as `turn` or `expanded`.
 */
#include "KelvoFeatures/TaskViews/CompletedSectionHeader.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSLegibilityShadow.h"
#include "DesignSystem/DSSymbol.h"
#include "KelvoFeatures/Workspace/WorkspaceState.h"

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

qreal CompletedSectionHeader::height() const
{
    // The taller of label and chevron box decides: a 16 px label beside a 12 px box gives 14 + 16
    // + 5 = 35.
    const qreal text = QFontMetricsF(DSFont::sectionLabel()).height();
    return topInset + std::max(text, DSSymbol::boxSize(chevronPoints)) + bottomInset;
}

void CompletedSectionHeader::paint(
    QPainter *painter, const QRectF &rect, const DSAppearance &appearance, qreal turn) const
{
    const QColor color = DSColor::textMuted().resolve(appearance);
    const QRectF line = rect.adjusted(0, topInset, 0, -bottomInset);
    const qreal box = DSSymbol::boxSize(chevronPoints);
    const QFont bold = DSFont::sectionLabel();
    const QFont regular = DSFont::caption();
    const QString title = tr("Completed");
    const QString count = QString::number(m_count);
    DSLegibilityShadow::paint(painter, line, appearance, [&](QPainter *p) {
        const QRectF chevron(line.left(), line.center().y() - box / 2, box, box);
        p->save();
        // Rotation turns about the origin, so the origin moves to the chevron's centre first. A
        // turn of 0.5 gives 45 degrees; restore() then brings back the coordinates the texts rely
        // on.
        p->translate(chevron.center());
        p->rotate(90 * turn);
        DSSymbol::paint(p, QRectF(-box / 2, -box / 2, box, box), u"chevron.right", chevronPoints, color);
        p->restore();
        qreal x = chevron.right() + spacing;
        p->setPen(color);
        p->setFont(bold);
        const qreal titleWidth = QFontMetricsF(bold).horizontalAdvance(title);
        // The spare pixel leaves room for rounding of the fractional width; the count's position
        // does not include it.
        p->drawText(QRectF(x, line.top(), titleWidth + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        x += titleWidth + spacing;
        p->setFont(regular);
        p->drawText(QRectF(x, line.top(), line.right() - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter, count);
    });
}

QString CompletedSectionHeader::accessibleText(bool expanded) const
{
    return expanded ? tr("Completed, %n task(s), shown", nullptr, m_count)
                    : tr("Completed, %n task(s), hidden", nullptr, m_count);
}

} // namespace kelvo
