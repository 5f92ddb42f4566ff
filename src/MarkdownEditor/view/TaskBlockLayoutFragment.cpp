/*
 * Works out the geometry of a task card, answers which part of it a point hits, and paints it
 * beneath the title. cardRight(), shownDetail() and textRightLimit() need only the title's left
 * edge, so they can set the wrapping limit before there are lines; the rectangles are then built
 * from the first and last line. Painting and hit testing share these rectangles, so a change to
 * one moves both what is seen and what is clicked.
 */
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
// The distance between the left edges of neighbouring symbols in the meta line.
constexpr qreal kSymbolStep = 16;
// The card starts this far left of the title, which leaves room for the
// checkbox.
constexpr qreal kCardInset = 34;
// The star's room at the card's right end (the detail ends here too), the
// gap between the title and the detail, and the room a title keeps however
// wide the detail.
constexpr qreal kStarRoom = 34;
constexpr qreal kDetailGap = 12;
constexpr qreal kMinimumTitleWidth = 96;

// Used for measuring and for drawing alike; with two different fonts the detail would no longer
// fit the room kept for it.
QFont metaFont()
{
    return DSFont::system(11);
}
} // namespace

TaskBlockLayoutFragment::TaskBlockLayoutFragment(
    bool isDone, std::optional<TaskBlockMetadata> meta, ContainerWidth containerWidth)
    : CheckableLineFragment(isDone)
    , m_meta(std::move(meta))
    , m_containerWidth(std::move(containerWidth))
{ }

QRectF TaskBlockLayoutFragment::checkboxRect() const
{
    // Without lines a fixed rectangle is used, which puts the box at (1, 2.5). Otherwise the 15 px
    // box ends 8 px before the title and is centred on its first line, however many lines follow.
    const QRectF l = hasLines() ? firstLineBounds() : QRectF(24, 0, 0, 20);
    return { l.left() - 23, l.center().y() - 7.5, 15, 15 };
}

qreal TaskBlockLayoutFragment::cardRight(qreal textLeft) const
{
    const qreal x = textLeft - kCardInset;
    // Leaves 8 px free at the container's right until the card reaches its greatest width. For
    // text at 40 the card starts at 6: a container of 600 gives a right edge of 592, one of 800
    // gives 6 + 620 = 626. A container that is too narrow gives a width of 0, not a negative one.
    return x + std::max<qreal>(0, std::min(widthOf(m_containerWidth) - x - 8, kCardMaxWidth));
}

QRectF TaskBlockLayoutFragment::cardRect() const
{
    const QRectF l = firstLineBounds();
    const QRectF z = lastLineBounds();
    const qreal x = l.left() - kCardInset;
    // The height counts from 6 px above the first line, so the card ends 24 px below the last
    // line, which is where the meta line goes.
    return { x, l.top() - 6, cardRight(l.left()) - x, z.bottom() - l.top() + 30 };
}

QString TaskBlockLayoutFragment::shownDetail(qreal textLeft) const
{
    if (!m_meta || !m_meta->detail || m_meta->detail->isEmpty())
        return {};
    const QFontMetricsF metrics(metaFont());
    // With the text at 40 and the card's right edge at 592, the detail may take 592 - 34 - 12 -
    // (40 + 96) = 410 px before it is shortened.
    const qreal room = cardRight(textLeft) - kStarRoom - kDetailGap - (textLeft + kMinimumTitleWidth);
    return metrics.elidedText(*m_meta->detail, Qt::ElideRight, std::max<qreal>(0, room));
}

std::optional<qreal> TaskBlockLayoutFragment::textRightLimit(qreal textLeft) const
{
    qreal right = cardRight(textLeft) - kStarRoom;
    const QString detail = shownDetail(textLeft);
    if (!detail.isEmpty())
        right -= QFontMetricsF(metaFont()).horizontalAdvance(detail) + kDetailGap;
    // Leaves the title at least 1 px of width in a very narrow container.
    return std::max(right, textLeft + 1);
}

QRectF TaskBlockLayoutFragment::titleRect() const
{
    const QRectF l = firstLineBounds();
    const QRectF z = lastLineBounds();
    // Reaches to the wrapping limit, so the empty space after a short title still counts as title.
    // The line ends are included in case a line runs past the limit.
    const qreal right = std::max({ textRightLimit(l.left()).value_or(l.right()), l.right(), z.right() });
    return { l.left(), l.top(), right - l.left(), z.bottom() - l.top() };
}

bool TaskBlockLayoutFragment::hitsTitle(QPointF point) const
{
    // The checkbox takes clicks up to 5 px around it, so its target is 25 px square and goes
    // before the title.
    return !checkboxRect().adjusted(-5, -5, 5, 5).contains(point) && titleRect().contains(point);
}

bool TaskBlockLayoutFragment::hitsCard(QPointF point) const
{
    if (checkboxRect().adjusted(-5, -5, 5, 5).contains(point))
        return false;
    if (!cardRect().contains(point))
        return false;
    // The title's room edits the title; the rest of the card opens the task.
    return !titleRect().contains(point);
}

QString TaskBlockLayoutFragment::metaListName() const
{
    if (m_meta && m_meta->listName)
        return *m_meta->listName;
    // The inbox goes by one name everywhere: "Tasks", as in the sidebar.
    return QCoreApplication::translate("TaskBlockLayoutFragment", "Tasks");
}

QStringList TaskBlockLayoutFragment::metaSymbols() const
{
    // The note symbol is there even without metadata. drawBeforeText() places symbols by their
    // index, so an absent paperclip leaves no gap before the repeat symbol.
    QStringList symbols { QStringLiteral("doc.text") };
    if (m_meta && m_meta->hasAttachment)
        symbols << QStringLiteral("paperclip");
    if (m_meta && m_meta->hasRepeat)
        symbols << QStringLiteral("repeat");
    return symbols;
}

QRectF TaskBlockLayoutFragment::renderingSurfaceBounds(const QRectF &textBounds) const
{
    // The card reaches left of and above the text, so the text's bounds alone would not cover it.
    // In a 600 px container this spans from -40 to 600, and it is at least 76 px high from 10 px
    // above the fragment.
    const QRectF extra(-40, -10, widthOf(m_containerWidth) + 40, std::max<qreal>(76, height() + 20));
    return textBounds.isNull() ? extra : textBounds.united(extra);
}

void TaskBlockLayoutFragment::drawBeforeText(
    QPainter *painter, QPointF origin, const FragmentPaintContext &context) const
{
    const DSAppearance &appearance = context.appearance;
    const QColor muted = DSNSColor::textMuted().resolve(appearance);
    const QRectF l = firstLineBounds();
    const QRectF z = lastLineBounds();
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

    // The meta line, 3 px under the title's last line and aligned with it.
    const QFont font = metaFont();
    const QFontMetricsF metrics(font);
    // The line bounds are in fragment coordinates, so the origin is added here; the card and the
    // checkbox were moved by it above.
    const QPointF metaStart(origin.x() + l.left(), origin.y() + z.bottom() + 3);
    const QString listName = metaListName();
    const qreal nameWidth = metrics.horizontalAdvance(listName);
    painter->setFont(font);
    painter->setPen(muted);
    // The extra pixel is slack against rounding, since drawText() clips to its rectangle.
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
    // Starts 26 px from the card's right edge, inside the 34 px that the detail and the title keep
    // clear, which leaves 8 px between the detail and the star.
    DSSymbol::paint(painter, QRectF(card.right() - 26, card.center().y() - 6, starSide, starSide),
        important ? QStringLiteral("star.fill") : QStringLiteral("star"), 12,
        important ? context.accent : muted);

    // The detail, right-aligned before the star, where the title leaves it
    // room.
    if (const QString detail = shownDetail(l.left()); !detail.isEmpty()) {
        const qreal width = metrics.horizontalAdvance(detail);
        const qreal top = card.center().y() - metrics.height() * 0.5;
        // Starts 12 px right of the title's wrapping limit, because both are counted from the
        // card's right edge with the same detail width. The text uses the font and pen set for the
        // meta line.
        painter->drawText(QRectF(card.right() - kStarRoom - width, top, width + 1, metrics.height()),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, detail);
    }
    painter->restore();
}

} // namespace kelvo
