#include "DesignSystem/TaskCard.h"

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSBadge.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSurface.h"
#include "DesignSystem/DSSymbol.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace kelvo {

namespace {
struct Metrics
{
    qreal padSide;
    qreal padVertical;
    qreal togglePoints;
    qreal starPoints;
    qreal metaSpacing;
    qreal symbolPoints; // note, attachment, repeat
    qreal microsoftPoints;
    qreal bellPoints;
};

constexpr Metrics rowMetrics { 12, 8, 15, 13, 6, 10, 9, 11 };
constexpr Metrics compactMetrics { 9, 7, 14, 12, 5, 9, 8, 9 };

constexpr qreal rowSpacing = 9;
constexpr qreal rowSpacerMin = 8;
constexpr qreal rowColumnSpacing = 2;
constexpr qreal trailingSpacing = 8;
constexpr qreal compactTitleSpacing = 7;
constexpr qreal compactColumnSpacing = 3;
constexpr qreal compactMetaIndent = 21;
constexpr int compactTitleLines = 3;
// Below this many average characters a title stops reading as words.
constexpr qreal readableTitleChars = 10;

qreal box(qreal points)
{
    return DSSymbol::boxSize(points);
}

// Where the Linux desktop has no translucent blur material, a light (or dark)
// veil stands in for it under the card's fill.
QColor materialStandIn(const DSAppearance &appearance)
{
    return appearance.isDark() ? dsHex(0x1E1E20, 0.7) : dsHex(0xF6F6F6, 0.7);
}

TaskCard::Item textItem(TaskCard::Role role, const QString &text)
{
    const QFontMetricsF fm(DSFont::caption());
    return { role, QRectF(0, 0, fm.horizontalAdvance(text), fm.height()), text, {}, 0, text, {} };
}

TaskCard::Item symbolItem(
    TaskCard::Role role, const char *symbol, qreal points, QString label, QString tip = {})
{
    return { role, QRectF(0, 0, box(points), box(points)), {}, QString::fromLatin1(symbol), points,
        std::move(label), std::move(tip) };
}

using Role = TaskCard::Role;

// Where each style shows which datum, in order. What a datum looks like is
// the same in both (item()), at the style's sizes.
constexpr Role rowMetaOrder[] { Role::Steps, Role::ListName, Role::Note, Role::Attachment, Role::Repeat,
    Role::Microsoft };
constexpr Role rowTrailingOrder[] { Role::Badge, Role::Reminder, Role::Detail };
constexpr Role compactMetaOrder[] { Role::Detail, Role::ListName, Role::Steps, Role::Reminder, Role::Note,
    Role::Attachment, Role::Repeat, Role::Microsoft };

// The item that shows `role` of `data`; none when the card has no such datum.
std::optional<TaskCard::Item> item(const TaskCardData &data, TaskCardStyle style, Role role)
{
    const Metrics &m = style == TaskCardStyle::Row ? rowMetrics : compactMetrics;
    auto text = [role](const std::optional<QString> &value) -> std::optional<TaskCard::Item> {
        return value ? std::optional(textItem(role, *value)) : std::nullopt;
    };
    auto symbol = [role](bool shown, const char *name, qreal points, QString label,
                      QString tip = {}) -> std::optional<TaskCard::Item> {
        return shown ? std::optional(symbolItem(role, name, points, std::move(label), std::move(tip)))
                     : std::nullopt;
    };
    switch (role) {
    case Role::Detail:
        return text(data.detail);
    case Role::ListName:
        return text(data.listName);
    case Role::Steps:
        return text(data.stepsText);
    case Role::Reminder:
        return symbol(data.hasReminder, "bell", m.bellPoints, TaskCard::tr("Reminder set"));
    case Role::Note:
        return symbol(data.hasNote, "doc.text", m.symbolPoints, TaskCard::tr("Has a linked note"));
    case Role::Attachment:
        return symbol(data.hasAttachment, "paperclip", m.symbolPoints, TaskCard::tr("Has an attachment"));
    case Role::Repeat:
        return symbol(data.hasRepeat, "repeat", m.symbolPoints, TaskCard::tr("Repeats"));
    case Role::Microsoft: {
        // The row explains the symbol in a tooltip too; the compact card only to assistive technologies.
        const QString label = TaskCard::tr("Synced from Microsoft To Do");
        return symbol(data.showsMicrosoftBadge, "squareshape.split.2x2", m.microsoftPoints, label,
            style == TaskCardStyle::Row ? label : QString());
    }
    case Role::Badge:
        if (!data.badge)
            return std::nullopt;
        return TaskCard::Item { role, QRectF(QPointF(0, 0), DSBadge(*data.badge).size()), *data.badge, {}, 0,
            *data.badge, {} };
    }
    return std::nullopt;
}

template<std::size_t N>
QList<TaskCard::Item> items(const TaskCardData &data, TaskCardStyle style, const Role (&order)[N])
{
    QList<TaskCard::Item> out;
    for (Role role : order) {
        if (std::optional<TaskCard::Item> shown = item(data, style, role))
            out << std::move(*shown);
    }
    return out;
}

// The width of `items` side by side, `spacing` apart.
qreal lineWidth(const QList<TaskCard::Item> &items, qreal spacing)
{
    qreal w = items.isEmpty() ? 0 : spacing * qreal(items.size() - 1);
    for (const TaskCard::Item &item : items)
        w += item.rect.width();
    return w;
}

// Lowers a common cap over the widest of `texts` until `excess` is gone or
// every text is down to `floor` (or its own width, when narrower). Returns what
// is left of the excess.
qreal waterFill(QList<TaskCard::Item *> texts, qreal excess, qreal floor)
{
    std::sort(texts.begin(), texts.end(), [](const TaskCard::Item *a, const TaskCard::Item *b) {
        return a->rect.width() > b->rect.width();
    });
    qreal removable = 0;
    for (const TaskCard::Item *t : texts)
        removable += qMax<qreal>(0, t->rect.width() - floor);
    const qreal cut = qMin(excess, removable);
    if (cut <= 0)
        return excess;
    qreal cap = floor;
    qreal sumAbove = 0;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        sumAbove += texts[i]->rect.width();
        const qreal next = i + 1 < texts.size() ? qMax(texts[i + 1]->rect.width(), floor) : floor;
        const qreal candidate = (sumAbove - cut) / qreal(i + 1);
        if (candidate >= next) {
            cap = qMax(floor, candidate);
            break;
        }
    }
    for (TaskCard::Item *t : texts) {
        if (t->rect.width() > cap)
            t->rect.setWidth(cap);
    }
    return excess - cut;
}

// Lays `items` out on one line from `x`, centred on `mid`, `spacing` apart.
// When they do not fit in `available`, texts give way group by group in
// `yieldOrder` (within a group the longest first, down to the next longest,
// and so on), each down to an ellipsis; should that not do, every text gives
// way further. A text that loses room is cut at its end.
void fitLine(QList<TaskCard::Item> &items, qreal x, qreal mid, qreal available, qreal spacing,
    std::initializer_list<QList<TaskCard::Role>> yieldOrder)
{
    qreal excess = lineWidth(items, spacing) - available;
    const QFontMetricsF fm(DSFont::caption());
    const qreal ellipsis = fm.horizontalAdvance(QChar(0x2026));
    QList<TaskCard::Item *> all;
    for (const QList<TaskCard::Role> &group : yieldOrder) {
        QList<TaskCard::Item *> texts;
        for (TaskCard::Item &item : items) {
            if (group.contains(item.role))
                texts << &item;
        }
        all += texts;
        if (excess > 0)
            excess = waterFill(texts, excess, ellipsis);
    }
    if (excess > 0)
        waterFill(all, excess, 0);
    for (TaskCard::Item &item : items) {
        if (item.symbol.isEmpty() && item.role != TaskCard::Role::Badge
            && item.rect.width() < fm.horizontalAdvance(item.text))
            item.text = fm.elidedText(item.text, Qt::ElideRight, item.rect.width());
        item.rect.moveTopLeft(QPointF(x, mid - item.rect.height() / 2));
        x += item.rect.width() + spacing;
    }
}

// The least width of `items` side by side: every text down to an ellipsis
// (or its own width, when narrower), every symbol whole.
qreal leastLineWidth(const QList<TaskCard::Item> &items, qreal spacing)
{
    const qreal ellipsis = QFontMetricsF(DSFont::caption()).horizontalAdvance(QChar(0x2026));
    qreal w = items.isEmpty() ? 0 : spacing * qreal(items.size() - 1);
    for (const TaskCard::Item &item : items)
        w += item.symbol.isEmpty() ? qMin(item.rect.width(), ellipsis) : item.rect.width();
    return w;
}

qreal lineHeight(const QList<TaskCard::Item> &items)
{
    qreal h = 0;
    for (const TaskCard::Item &item : items)
        h = qMax(h, item.rect.height());
    return h;
}

std::shared_ptr<QTextLayout> makeTitle(
    const QString &text, const QList<QTextLayout::FormatRange> &runs, const QFont &font)
{
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setFormats(runs);
    layout->setCacheEnabled(true);
    return layout;
}

// Breaks `layout` into lines of `width`, at most `maxLines` (0: no limit);
// returns the height of all its lines.
qreal breakLines(QTextLayout &layout, qreal width, int maxLines)
{
    qreal y = 0;
    layout.beginLayout();
    for (;;) {
        if (maxLines > 0 && layout.lineCount() > maxLines)
            break;
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}
} // namespace

TaskCard::TaskCard(TaskCardData data, TaskCardStyle style)
    : data(std::move(data))
    , m_style(style)
{ }

QFont TaskCard::titleFont() const
{
    QFont font = DSFont::body();
    if (m_style == TaskCardStyle::Row && data.isProminent)
        font.setWeight(QFont::DemiBold);
    font.setStrikeOut(data.isDone);
    return font;
}

TaskCard::Layout TaskCard::layout(qreal width) const
{
    return m_style == TaskCardStyle::Row ? layoutRow(width) : layoutCompact(width);
}

qreal TaskCard::heightForWidth(qreal width) const
{
    return layout(width).size.height();
}

qreal TaskCard::readableTitleWidth() const
{
    return std::ceil(QFontMetricsF(titleFont()).averageCharWidth() * readableTitleChars);
}

qreal TaskCard::minimumWidth() const
{
    if (m_style == TaskCardStyle::Row) {
        const Metrics &m = rowMetrics;
        const qreal star = data.hasStar ? rowSpacing + box(m.starPoints) : 0;
        return std::ceil(2 * m.padSide + box(m.togglePoints) + rowSpacing + readableTitleWidth() + star);
    }
    const Metrics &m = compactMetrics;
    return std::ceil(2 * m.padSide + box(m.togglePoints) + box(m.starPoints) + 2 * compactTitleSpacing
        + readableTitleWidth());
}

TaskCard::Layout TaskCard::layoutRow(qreal width) const
{
    const Metrics &m = rowMetrics;
    Layout out;

    out.meta = items(data, m_style, rowMetaOrder);
    out.trailing = items(data, m_style, rowTrailingOrder);

    const qreal toggleBox = box(m.togglePoints);
    const qreal starBox = data.hasStar ? box(m.starPoints) : 0;
    const qreal inner = width - 2 * m.padSide;
    // What the row needs besides the title column and the trailing group.
    const qreal fixed = toggleBox + rowSpacing + (data.hasStar ? rowSpacing + starBox : 0);
    // The trailing group sits after a flexible gap: column | spacer | group.
    const qreal groupGap = 2 * rowSpacing + rowSpacerMin;
    const qreal ellipsis = QFontMetricsF(DSFont::caption()).horizontalAdvance(QChar(0x2026));

    // The trailing group yields before the title gets narrower than a
    // readable width: its texts down to an ellipsis, then its items from the
    // leading end (badge, reminder, detail).
    const qreal groupRoom = inner - fixed - readableTitleWidth() - groupGap;
    qreal excess = lineWidth(out.trailing, trailingSpacing) - groupRoom;
    if (excess > 0) {
        QList<Item *> texts;
        for (Item &item : out.trailing) {
            if (item.role == Role::Detail)
                texts << &item;
        }
        waterFill(texts, excess, ellipsis);
        while (!out.trailing.isEmpty() && lineWidth(out.trailing, trailingSpacing) > groupRoom)
            out.trailing.removeFirst();
    }
    const qreal trailingWidth = lineWidth(out.trailing, trailingSpacing);
    const qreal columnMax
        = qMax<qreal>(1, inner - fixed - (out.trailing.isEmpty() ? 0 : trailingWidth + groupGap));

    out.titleText = makeTitle(data.title, data.titleRuns, titleFont());
    const qreal titleHeight = breakLines(*out.titleText, columnMax, 0);
    out.titleLines = out.titleText->lineCount();
    qreal titleWidth = 0;
    for (int i = 0; i < out.titleLines; ++i)
        titleWidth = qMax(titleWidth, out.titleText->lineAt(i).naturalTextWidth());

    // The meta line's texts give way first; items that do not fit even with
    // their texts down to an ellipsis are left out from the end.
    while (!out.meta.isEmpty() && leastLineWidth(out.meta, m.metaSpacing) > columnMax)
        out.meta.removeLast();
    const qreal metaHeight = lineHeight(out.meta);
    if (!out.meta.isEmpty())
        fitLine(out.meta, 0, 0, columnMax, m.metaSpacing, { { Role::Steps, Role::ListName } });
    const qreal columnHeight = titleHeight + (out.meta.isEmpty() ? 0 : rowColumnSpacing + metaHeight);
    const qreal contentHeight = std::max(
        { columnHeight, toggleBox, lineHeight(out.trailing), starBox, QFontMetricsF(titleFont()).height() });
    // Whole pixels, so the surface's slices meet without a seam.
    out.size = QSizeF(width, std::ceil(contentHeight + 2 * m.padVertical));

    const qreal mid = m.padVertical + contentHeight / 2;
    out.toggle = QRectF(m.padSide, mid - toggleBox / 2, toggleBox, toggleBox);
    const qreal columnX = out.toggle.right() + rowSpacing;
    const qreal columnTop = mid - columnHeight / 2;
    out.title = QRectF(columnX, columnTop, titleWidth, titleHeight);
    if (!out.meta.isEmpty()) {
        const qreal metaMid = columnTop + titleHeight + rowColumnSpacing + metaHeight / 2;
        for (Item &item : out.meta)
            item.rect.translate(columnX, metaMid);
    }

    qreal right = width - m.padSide;
    if (data.hasStar) {
        out.star = QRectF(right - starBox, mid - starBox / 2, starBox, starBox);
        right = out.star->left() - rowSpacing;
    }
    fitLine(out.trailing, right - trailingWidth, mid, trailingWidth, trailingSpacing, {});
    return out;
}

TaskCard::Layout TaskCard::layoutCompact(qreal width) const
{
    const Metrics &m = compactMetrics;
    Layout out;

    out.meta = items(data, m_style, compactMetaOrder);

    const qreal toggleBox = box(m.togglePoints);
    const qreal starBox = box(m.starPoints);
    const qreal inner = width - 2 * m.padSide;
    const qreal titleWidth = qMax<qreal>(1, inner - toggleBox - starBox - 2 * compactTitleSpacing);

    const QFont font = titleFont();
    out.titleText = makeTitle(data.title, data.titleRuns, font);
    breakLines(*out.titleText, titleWidth, compactTitleLines);
    const int lines = out.titleText->lineCount();
    out.titleLines = qMin(lines, compactTitleLines);
    if (lines > compactTitleLines) {
        // Cut at the end of the third line with an ellipsis; styled runs keep
        // their formats on the cut line too.
        const QTextLine last = out.titleText->lineAt(compactTitleLines - 1);
        const int start = last.textStart();
        const QString tail
            = QFontMetricsF(font).elidedText(data.title.mid(start), Qt::ElideRight, titleWidth);
        QList<QTextLayout::FormatRange> runs;
        for (QTextLayout::FormatRange run : data.titleRuns) {
            const int from = qMax(run.start, start);
            const int to = qMin(run.start + run.length, start + int(tail.size()) - 1);
            if (to > from) {
                run.start = from - start;
                run.length = to - from;
                runs << run;
            }
        }
        out.titleTail = makeTitle(tail, runs, font);
        out.titleTail->beginLayout();
        QTextLine line = out.titleTail->createLine();
        line.setLineWidth(titleWidth);
        line.setPosition(QPointF(0, last.y()));
        out.titleTail->endLayout();
        out.titleTruncated = true;
    }
    qreal titleHeight = 0;
    for (int i = 0; i < out.titleLines; ++i)
        titleHeight = out.titleText->lineAt(i).y() + out.titleText->lineAt(i).height();
    titleHeight = qMax(titleHeight, QFontMetricsF(font).height());

    const qreal top = m.padVertical;
    out.toggle = QRectF(m.padSide, top, toggleBox, toggleBox);
    out.title = QRectF(out.toggle.right() + compactTitleSpacing, top, titleWidth, titleHeight);
    out.star = QRectF(out.title.right() + compactTitleSpacing, top, starBox, starBox);
    const qreal titleRow = std::max({ toggleBox, titleHeight, starBox });

    qreal height = top + titleRow;
    // The meta line stays inside the card's padding: items that do not fit
    // even with every text down to an ellipsis are left out from the end
    // (the symbols before the texts).
    const qreal metaWidth = inner - compactMetaIndent;
    while (!out.meta.isEmpty() && leastLineWidth(out.meta, m.metaSpacing) > metaWidth)
        out.meta.removeLast();
    if (!out.meta.isEmpty()) {
        const qreal metaHeight = lineHeight(out.meta);
        const qreal metaMid = height + compactColumnSpacing + metaHeight / 2;
        // The width goes to the texts in their order (the due time whole as
        // long as it can be), so the last ones give way first.
        fitLine(out.meta, m.padSide + compactMetaIndent, metaMid, metaWidth, m.metaSpacing,
            { { Role::Steps }, { Role::ListName }, { Role::Detail } });
        height += compactColumnSpacing + metaHeight;
    }
    out.size = QSizeF(width, std::ceil(height + m.padVertical));
    return out;
}

qreal TaskCard::fillOpacity() const
{
    if (data.isDone)
        return 0.55;
    return 0.86 + (1.0 - 0.86) * qBound<qreal>(0, hoverProgress, 1);
}

QColor TaskCard::fillColor(const DSAppearance &appearance, const DSAccent &accent) const
{
    if (data.isSelected)
        return accent.tint().resolve(appearance);
    return dsOpacity(DSColor::cardBackground().resolve(appearance), fillOpacity());
}

QColor TaskCard::borderColor(const DSAppearance &appearance, const DSAccent &accent) const
{
    return data.isSelected ? accent.tintBorder().resolve(appearance)
                           : DSColor::cardBorder().resolve(appearance);
}

QString TaskCard::toggleSymbol() const
{
    return data.isDone ? QStringLiteral("checkmark.circle") : QStringLiteral("circle");
}

QString TaskCard::toggleAccessibleLabel() const
{
    return data.isDone ? tr("Mark as not complete") : tr("Mark as complete");
}

QString TaskCard::toggleAccessibleValue() const
{
    return data.isDone ? tr("Completed") : tr("Not completed");
}

QString TaskCard::starSymbol() const
{
    return data.isImportant ? QStringLiteral("star.fill") : QStringLiteral("star");
}

QString TaskCard::starAccessibleLabel() const
{
    return data.isImportant ? tr("Remove importance") : tr("Mark as important");
}

QString TaskCard::accessibleSummary() const
{
    QStringList parts { data.title, toggleAccessibleValue() };
    parts += metaAccessibleLabels();
    return parts.join(QStringLiteral(", "));
}

QStringList TaskCard::metaAccessibleLabels() const
{
    // Read from a layout wide enough that no item has given way.
    const Layout l = layout(100000);
    QStringList labels;
    for (const auto *items : { &l.meta, &l.trailing }) {
        for (const Item &item : *items)
            labels << item.accessibleLabel;
    }
    return labels;
}

TaskCard::Hit TaskCard::hitTest(const Layout &layout, const QPointF &pos) const
{
    // The buttons take clicks a little beyond their symbols.
    if (layout.toggle.adjusted(-4, -4, 4, 4).contains(pos))
        return Hit::Toggle;
    if (layout.star && layout.star->adjusted(-4, -4, 4, 4).contains(pos))
        return Hit::Star;
    return Hit::None;
}

QString TaskCard::linkAt(const Layout &layout, const QPointF &pos) const
{
    if (!layout.titleText)
        return {};
    const QPointF local = pos - layout.title.topLeft();
    for (int number = 0; number < layout.titleLines; ++number) {
        const QTextLine line = layout.titleText->lineAt(number);
        if (local.y() < line.y() || local.y() >= line.y() + line.height())
            continue;
        if (local.x() < line.x() || local.x() > line.x() + line.naturalTextWidth())
            return {};
        const int position = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
        for (const QTextLayout::FormatRange &run : data.titleRuns) {
            if (position >= run.start && position < run.start + run.length && run.format.isAnchor())
                return run.format.anchorHref();
        }
        return {};
    }
    return {};
}

QString TaskCard::toolTipAt(const Layout &layout, const QPointF &pos) const
{
    for (const auto *items : { &layout.meta, &layout.trailing }) {
        for (const Item &item : *items) {
            if (!item.toolTip.isEmpty() && item.rect.contains(pos))
                return item.toolTip;
        }
    }
    return {};
}

void TaskCard::paint(
    QPainter *painter, const QRectF &rect, const DSAppearance &appearance, const DSAccent &accent) const
{
    paint(painter, rect, layout(rect.width()), appearance, accent);
}

void TaskCard::paint(QPainter *painter, const QRectF &rect, const Layout &l, const DSAppearance &appearance,
    const DSAccent &accent) const
{
    const Metrics &m = m_style == TaskCardStyle::Row ? rowMetrics : compactMetrics;
    painter->save();
    painter->translate(rect.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);

    // Surface: the material, the fill over it, then the border inside the edge.
    const QRectF card(QPointF(0, 0), QSizeF(rect.width(), l.size.height()));
    dsPaintRoundedSurface(painter, card, DSRadius::card,
        dsOver(fillColor(appearance, accent), materialStandIn(appearance)), borderColor(appearance, accent),
        borderWidth());

    const QColor accentColor = accent.color().resolve(appearance);
    const QColor muted = DSColor::textMuted().resolve(appearance);
    DSSymbol::paint(painter, l.toggle, toggleSymbol(), m.togglePoints, accentColor);

    painter->setPen(data.isDone ? muted : DSColor::textPrimary().resolve(appearance));
    if (l.titleTruncated) {
        for (int i = 0; i < l.titleLines - 1; ++i)
            l.titleText->lineAt(i).draw(painter, l.title.topLeft());
        l.titleTail->draw(painter, l.title.topLeft());
    } else {
        l.titleText->draw(painter, l.title.topLeft());
    }

    painter->setFont(DSFont::caption());
    for (const auto *items : { &l.meta, &l.trailing }) {
        for (const Item &item : *items) {
            if (item.role == Role::Badge) {
                DSBadge(item.text).paint(painter, item.rect.topLeft(), appearance);
            } else if (!item.symbol.isEmpty()) {
                DSSymbol::paint(painter, item.rect, item.symbol, item.pointSize, muted);
            } else {
                painter->setPen(muted);
                painter->drawText(item.rect.adjusted(0, 0, 1, 0),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.text);
            }
        }
    }
    if (l.star)
        DSSymbol::paint(painter, *l.star, starSymbol(), m.starPoints, data.isImportant ? accentColor : muted);
    painter->restore();
}

} // namespace kelvo
