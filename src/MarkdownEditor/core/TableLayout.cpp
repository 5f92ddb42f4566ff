#include "MarkdownEditor/core/TableLayout.h"

#include "MarkdownEditor/core/MainThread.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <cmath>
#include <optional>

namespace kelvo::TableLayout {

namespace {

QHash<QString, Measurement> &cache()
{
    static QHash<QString, Measurement> instance;
    return instance;
}

// The cell font of a header row (semibold) or a body row (regular).
class CellMetrics
{
public:
    static const CellMetrics &forRow(bool isHeader)
    {
        static const CellMetrics body(false);
        static const CellMetrics header(true);
        return isHeader ? header : body;
    }

    qreal width(const QString &text) const
    {
        if (!m_metrics)
            return text.size() * kCellFontPixelSize * 0.55;
        return m_metrics->horizontalAdvance(text);
    }

    qreal wrappedHeight(const QString &text, qreal width) const
    {
        if (text.isEmpty())
            return 0;
        if (!m_metrics)
            return std::ceil(this->width(text) / std::max<qreal>(width, 1)) * kCellFontPixelSize * 1.25;
        const QRectF box(0, 0, std::max<qreal>(width, 1), 1e7);
        return m_metrics->boundingRect(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text).height();
    }

private:
    explicit CellMetrics(bool isHeader)
    {
        // Without a GUI application there is no font database; the rough
        // estimate above keeps a headless caller working.
        if (!QGuiApplication::instance())
            return;
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(int(kCellFontPixelSize));
        font.setWeight(isHeader ? QFont::DemiBold : QFont::Normal);
        m_metrics.emplace(font);
    }

    std::optional<QFontMetricsF> m_metrics;
};

QString tableKey(const QList<Row> &rows)
{
    QString key;
    for (const Row &row : rows) {
        if (!key.isEmpty())
            key += QChar(0x1E);
        key += row.isHeader ? u'H' : u'B';
        key += row.cells.join(QChar(0x1F));
    }
    return key;
}

} // namespace

QList<qreal> rowHeights(const QList<Row> &rows, int columnCount, const QList<qreal> &columnWidths)
{
    QList<qreal> heights;
    heights.reserve(rows.size());
    for (const Row &row : rows) {
        const CellMetrics &metrics = CellMetrics::forRow(row.isHeader);
        qreal height = kMinimumRowHeight;
        const int cells = std::min<int>(columnCount, int(row.cells.size()));
        for (int i = 0; i < cells && i < columnWidths.size(); ++i) {
            const qreal box = metrics.wrappedHeight(row.cells[i], columnWidths[i] - 2 * kCellHorizontalInset);
            height = std::max(height, std::ceil(box) + 2 * kCellVerticalInset);
        }
        heights.append(height);
    }
    return heights;
}

QList<qreal> fitToBudget(QList<qreal> widths)
{
    qreal total = 0;
    for (qreal width : std::as_const(widths))
        total += width;
    if (widths.isEmpty() || total <= kWidthBudget)
        return widths;
    const qreal fairShare = kWidthBudget / widths.size();
    qreal keptTotal = 0;
    for (qreal width : std::as_const(widths)) {
        if (width <= fairShare)
            keptTotal += width;
    }
    const qreal remaining = std::max<qreal>(0, kWidthBudget - keptTotal);
    const qreal shrinking = total - keptTotal;
    for (qreal &width : widths) {
        if (width > fairShare)
            width = std::max(std::floor(remaining * width / shrinking), kMinimumColumnWidth);
    }
    return widths;
}

Measurement measure(const QList<Row> &rows)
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
    if (columnCount == 0)
        return { {}, QList<qreal>(rows.size(), kMinimumRowHeight) };

    QList<qreal> widths(columnCount, kMinimumColumnWidth);
    for (const Row &row : rows) {
        const CellMetrics &metrics = CellMetrics::forRow(row.isHeader);
        const int cells = std::min<int>(columnCount, int(row.cells.size()));
        for (int i = 0; i < cells; ++i)
            widths[i]
                = std::max(widths[i], std::ceil(metrics.width(row.cells[i]) + 2 * kCellHorizontalInset + 1));
    }

    widths = fitToBudget(std::move(widths));
    return { widths, rowHeights(rows, columnCount, widths) };
}

TableInfo info(TextRange groupRange, const QList<Row> &rows)
{
    Q_ASSERT(isMainThread());
    const QString key = tableKey(rows);
    auto &measured = cache();
    auto found = measured.constFind(key);
    if (found == measured.constEnd()) {
        if (measured.size() > kCacheLimit)
            measured.clear();
        found = measured.insert(key, measure(rows));
    }
    TableInfo result;
    result.groupRange = groupRange;
    result.columnWidths = found->first;
    result.rowHeights = found->second;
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
