#include "MarkdownEditor/view/TaskBlockLayoutFragment.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbol.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace kelvo {

namespace {
constexpr qreal kCardMaxWidth = 620;
constexpr qreal kCardRadius = 14;
constexpr qreal kSymbolStep = 16;
} // namespace

TaskBlockLayoutFragment::TaskBlockLayoutFragment(
    bool isDone, std::optional<TaskBlockMetadata> meta, ContainerWidth containerWidth)
    : CheckableLineFragment(isDone)
    , m_meta(std::move(meta))
    , m_containerWidth(std::move(containerWidth))
{ }

QRectF TaskBlockLayoutFragment::checkboxRect() const
{
    const QRectF l = hasLines() ? firstLineBounds() : QRectF(24, 0, 0, 20);
    return { l.left() - 23, l.center().y() - 7.5, 15, 15 };
}

QRectF TaskBlockLayoutFragment::cardRect() const
{
    const QRectF l = firstLineBounds();
    const qreal x = l.left() - 34;
    const qreal width = std::max<qreal>(0, std::min(widthOf(m_containerWidth) - x - 8, kCardMaxWidth));
    return { x, l.top() - 6, width, l.height() + 30 };
}

bool TaskBlockLayoutFragment::hitsCard(QPointF point) const
{
    if (checkboxRect().adjusted(-5, -5, 5, 5).contains(point))
        return false;
    if (!cardRect().contains(point))
        return false;
    return !firstLineBounds().contains(point);
}

QString TaskBlockLayoutFragment::metaListName() const
{
    if (m_meta && m_meta->listName)
        return *m_meta->listName;
    return QCoreApplication::translate("TaskBlockLayoutFragment", "Inbox");
}

QStringList TaskBlockLayoutFragment::metaSymbols() const
{
    QStringList symbols { QStringLiteral("doc.text") };
    if (m_meta && m_meta->hasAttachment)
        symbols << QStringLiteral("paperclip");
    if (m_meta && m_meta->hasRepeat)
        symbols << QStringLiteral("repeat");
    return symbols;
}

QRectF TaskBlockLayoutFragment::renderingSurfaceBounds(const QRectF &textBounds) const
{
    const QRectF extra(-40, -10, widthOf(m_containerWidth) + 40, 76);
    return textBounds.isNull() ? extra : textBounds.united(extra);
}

void TaskBlockLayoutFragment::drawBeforeText(
    QPainter *painter, QPointF origin, const FragmentPaintContext &context) const
{
    const DSAppearance &appearance = context.appearance;
    const QColor muted = DSNSColor::textMuted().resolve(appearance);
    const QRectF l = firstLineBounds();
    const QRectF card = cardRect().translated(origin);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QPainterPath cardPath;
    cardPath.addRoundedRect(card, kCardRadius, kCardRadius);
    painter->fillPath(cardPath, DSNSColor::taskBlockBackground().resolve(appearance));
    painter->strokePath(cardPath, QPen(DSNSColor::taskBlockBorder().resolve(appearance), 0.5));

    // A ring, filled when the task is done; no tick.
    const QRectF box = checkboxRect().translated(origin);
    QPainterPath circle;
    circle.addEllipse(box);
    if (isDone())
        painter->fillPath(circle, context.accent);
    else
        painter->strokePath(circle, QPen(context.accent, 1.4));

    // The meta line, 3 px under the title and aligned with it.
    const QFont metaFont = DSFont::system(11);
    const QFontMetricsF metrics(metaFont);
    const QPointF metaStart(origin.x() + l.left(), origin.y() + l.bottom() + 3);
    const QString listName = metaListName();
    const qreal nameWidth = metrics.horizontalAdvance(listName);
    painter->setFont(metaFont);
    painter->setPen(muted);
    painter->drawText(QRectF(metaStart, QSizeF(nameWidth + 1, metrics.height())),
        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, listName);
    const qreal symbolSide = DSSymbol::boxSize(10);
    const QStringList symbols = metaSymbols();
    for (qsizetype k = 0; k < symbols.size(); ++k) {
        const QRectF symbolBox(metaStart.x() + nameWidth + 6 + kSymbolStep * qreal(k), metaStart.y() + 1,
            symbolSide, symbolSide);
        DSSymbol::paint(painter, symbolBox, symbols[k], 10, muted);
    }

    // The star at the right end.
    const bool important = m_meta && m_meta->isImportant;
    const qreal starSide = DSSymbol::boxSize(12);
    DSSymbol::paint(painter, QRectF(card.right() - 26, card.center().y() - 6, starSide, starSide),
        important ? QStringLiteral("star.fill") : QStringLiteral("star"), 12,
        important ? context.accent : muted);

    // The detail, right-aligned 34 px inside the card, never shortened.
    if (m_meta && m_meta->detail) {
        const qreal width = metrics.horizontalAdvance(*m_meta->detail);
        const qreal top = card.center().y() - metrics.height() * 0.5;
        painter->drawText(QRectF(card.right() - 34 - width, top, width + 1, metrics.height()),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, *m_meta->detail);
    }
    painter->restore();
}

} // namespace kelvo
