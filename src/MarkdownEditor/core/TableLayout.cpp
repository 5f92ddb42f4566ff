#include "MarkdownEditor/core/TableLayout.h"

#include "MarkdownEditor/core/MainThread.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QTextLayout>
#include <cmath>

namespace kelvo::TableLayout {

namespace {

// The cell font of a header row (semibold) or a body row (regular), from
// the theme. Without a theme (a headless caller: no GUI application, so no
// fonts) a rough estimate by character count stands in.
class CellMetrics
{
public:
    CellMetrics(const EditorTheme *theme, bool isHeader)
        : m_font(theme ? &theme->tableCellFont(isHeader) : nullptr)
        , m_metrics(theme ? &theme->tableCellMetrics(isHeader) : nullptr)
    { }

    qreal width(const QString &text) const
    {
        if (!m_metrics)
            return text.size() * kCellFontPixelSize * 0.55;
        return m_metrics->horizontalAdvance(text);
    }

    // The widest word: a column narrower than this breaks it.
    qreal widestWord(const QString &text) const
    {
        qreal widest = 0;
        for (const QStringView word : QStringView(text).split(u' ', Qt::SkipEmptyParts))
            widest = std::max(widest, width(word.toString()));
        return widest;
    }

    qreal wrappedHeight(const QString &text, qreal width) const
    {
        if (text.isEmpty())
            return 0;
        if (!m_font)
            return std::ceil(this->width(text) / std::max<qreal>(width, 1)) * kCellFontPixelSize * 1.25;
        QTextLayout layout(text, *m_font);
        return layOutCell(layout, width);
    }

private:
    const QFont *m_font;
    const QFontMetricsF *m_metrics;
};

// The cache key of a table: the fonts it is measured in (two themes
// measure one table differently), then its rows. Made in one string of the
// right size: it is made for every table on every rebuild of the line map.
QString tableKey(const QList<Row> &rows, const EditorTheme *theme)
{
    const QString fonts = theme ? theme->tableCellFontsKey() : QString();
    qsizetype size = fonts.size() + 1;
    for (const Row &row : rows) {
        size += 2;
        for (const QString &cell : row.cells)
            size += cell.size() + 1;
    }
    QString key;
    key.reserve(size);
    key += fonts;
    key += QChar(0x1C);
    for (const Row &row : rows) {
        if (&row != &rows.front())
            key += QChar(0x1E);
        key += row.isHeader ? u'H' : u'B';
        for (const QString &cell : row.cells) {
            if (&cell != &row.cells.front())
                key += QChar(0x1F);
            key += cell;
        }
    }
    return key;
}

} // namespace

qreal rowHeight(
    const QStringList &cells, bool isHeader, const QList<qreal> &columnWidths, const EditorTheme *theme)
{
    const CellMetrics metrics(theme, isHeader);
    qreal height = kMinimumRowHeight;
    const int count = std::min<int>(int(columnWidths.size()), int(cells.size()));
    for (int i = 0; i < count; ++i) {
        const qreal box = metrics.wrappedHeight(cells[i], columnWidths[i] - 2 * kCellHorizontalInset);
        height = std::max(height, std::ceil(box) + 2 * kCellVerticalInset);
    }
    return height;
}

QList<qreal> rowHeights(
    const QList<Row> &rows, int columnCount, const QList<qreal> &columnWidths, const EditorTheme *theme)
{
    QList<qreal> heights;
    heights.reserve(rows.size());
    const QList<qreal> widths = columnWidths.first(std::min<qsizetype>(columnCount, columnWidths.size()));
    for (const Row &row : rows)
        heights.append(rowHeight(row.cells, row.isHeader, widths, theme));
    return heights;
}

QList<qreal> fitToBudget(QList<qreal> widths, qreal budget)
{
    qreal total = 0;
    for (qreal width : std::as_const(widths))
        total += width;
    if (widths.isEmpty() || total <= budget)
        return widths;
    const qreal fairShare = budget / widths.size();
    qreal keptTotal = 0;
    for (qreal width : std::as_const(widths)) {
        if (width <= fairShare)
            keptTotal += width;
    }
    const qreal remaining = std::max<qreal>(0, budget - keptTotal);
    const qreal shrinking = total - keptTotal;
    for (qreal &width : widths) {
        if (width > fairShare)
            width = std::max(std::floor(remaining * width / shrinking), kMinimumColumnWidth);
    }
    return widths;
}

qreal layOutCell(QTextLayout &layout, qreal width)
{
    QTextOption option = layout.textOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

QList<qreal> minimumWidths(const QList<Row> &rows, int columnCount, const EditorTheme *theme)
{
    QList<qreal> widths(columnCount, kMinimumColumnWidth);
    for (const Row &row : rows) {
        const CellMetrics metrics(theme, row.isHeader);
        const int cells = std::min<int>(columnCount, int(row.cells.size()));
        for (int i = 0; i < cells; ++i)
            widths[i] = std::max(
                widths[i], std::ceil(metrics.widestWord(row.cells[i]) + 2 * kCellHorizontalInset + 1));
    }
    return widths;
}

QList<qreal> fitToWidth(const QList<qreal> &natural, const QList<qreal> &minimum, qreal width)
{
    qreal total = 0;
    qreal least = 0;
    for (qsizetype i = 0; i < natural.size(); ++i) {
        total += natural[i];
        least += i < minimum.size() ? minimum[i] : kMinimumColumnWidth;
    }
    if (total <= width)
        return natural;
    if (least > width || minimum.size() != natural.size())
        return fitToBudget(natural, width);
    // Every column keeps its widest word; what is left goes to the columns
    // in proportion to how much more their text would take.
    const qreal spare = width - least;
    const qreal wanted = total - least;
    QList<qreal> widths = minimum;
    for (qsizetype i = 0; i < widths.size(); ++i)
        widths[i] = std::floor(minimum[i] + spare * (natural[i] - minimum[i]) / wanted);
    return widths;
}

QList<qreal> naturalWidths(const QList<Row> &rows, const EditorTheme *theme)
{
    if (rows.isEmpty())
        return {};
    const Row *columnSource = &rows.front();
    for (const Row &row : rows) {
        if (row.isHeader) {
            columnSource = &row;
            break;
        }
    }
    const int columnCount = int(columnSource->cells.size());
    QList<qreal> widths(columnCount, kMinimumColumnWidth);
    for (const Row &row : rows) {
        const CellMetrics metrics(theme, row.isHeader);
        const int cells = std::min<int>(columnCount, int(row.cells.size()));
        for (int i = 0; i < cells; ++i)
            widths[i]
                = std::max(widths[i], std::ceil(metrics.width(row.cells[i]) + 2 * kCellHorizontalInset + 1));
    }
    return widths;
}

namespace {

struct Measured
{
    QList<qreal> natural;
    QList<qreal> minimum;
    Measurement fitted;
};

Measured measureWhole(const QList<Row> &rows, const EditorTheme *theme)
{
    Measured result;
    result.natural = naturalWidths(rows, theme);
    result.minimum = minimumWidths(rows, int(result.natural.size()), theme);
    if (result.natural.isEmpty()) {
        result.fitted = { {}, QList<qreal>(rows.size(), kMinimumRowHeight) };
        return result;
    }
    const QList<qreal> widths = fitToBudget(result.natural);
    result.fitted = { widths, rowHeights(rows, int(widths.size()), widths, theme) };
    return result;
}

QHash<QString, Measured> &cache()
{
    static QHash<QString, Measured> instance;
    return instance;
}

} // namespace

Measurement measure(const QList<Row> &rows, const EditorTheme *theme)
{
    if (rows.isEmpty())
        return {};
    return measureWhole(rows, theme).fitted;
}

TableInfo info(TextRange groupRange, const QList<Row> &rows, const EditorTheme *theme)
{
    Q_ASSERT(isMainThread());
    const QString key = tableKey(rows, theme);
    auto &measured = cache();
    auto found = measured.constFind(key);
    if (found == measured.constEnd()) {
        if (measured.size() > kCacheLimit)
            measured.clear();
        found = measured.insert(key, measureWhole(rows, theme));
    }
    TableInfo result;
    result.groupRange = groupRange;
    result.columnWidths = found->fitted.first;
    result.rowHeights = found->fitted.second;
    result.naturalWidths = found->natural;
    result.minimumWidths = found->minimum;
    result.rowLocations.reserve(rows.size());
    for (const Row &row : rows)
        result.rowLocations.append(row.location);
    return result;
}

qsizetype measureCacheSize()
{
    return cache().size();
}

void clearMeasureCache()
{
    cache().clear();
}

} // namespace kelvo::TableLayout
