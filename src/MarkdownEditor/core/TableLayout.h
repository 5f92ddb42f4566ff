#pragma once

#include "MarkdownEditor/core/TextRange.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <optional>
#include <utility>

namespace kelvo {

// The measured layout of one table: a width per column and a height per row,
// in device-independent pixels. Rows are known by the start offset of their
// line; the delimiter row has none.
struct TableInfo
{
    TextRange groupRange;
    QList<qreal> columnWidths;
    QList<int> rowLocations; // in row order
    QList<qreal> rowHeights; // in row order, one per location

    // The height of the row whose line starts at location, if it is one.
    std::optional<qreal> rowHeight(int location) const
    {
        const qsizetype i = rowLocations.indexOf(location);
        return i < 0 || i >= rowHeights.size() ? std::nullopt : std::optional<qreal>(rowHeights[i]);
    }
    friend bool operator==(const TableInfo &, const TableInfo &) = default;
};

// Measures tables from their cell texts set in the system font: columns at
// least 44 px wide, fitted into a 620 px budget, rows at least 28 px high
// and tall enough for their wrapped cells. Measurements are cached process-
// wide by table content, so an unchanged table is measured once however often
// the line map is rebuilt. Needs a QGuiApplication (for fonts); main thread
// only, like the cache.
namespace TableLayout {

struct Row
{
    int location = 0; // UTF-16 offset of the row line's start
    QStringList cells;
    bool isHeader = false;
};

inline constexpr qreal kMinimumColumnWidth = 44;
inline constexpr qreal kCellHorizontalInset = 10;
inline constexpr qreal kCellVerticalInset = 6;
inline constexpr qreal kWidthBudget = 620;
inline constexpr qreal kMinimumRowHeight = 28;
inline constexpr qreal kCellFontPixelSize = 13;
inline constexpr qsizetype kCacheLimit = 512;

// Column widths and the row heights in row order.
using Measurement = std::pair<QList<qreal>, QList<qreal>>;

TableInfo info(TextRange groupRange, const QList<Row> &rows);
Measurement measure(const QList<Row> &rows);
// Fits measured column widths into the width budget: when they add up to
// more, every column wider than a fair share (budget / columns) shrinks in
// proportion to its width into what the others leave, never below 44 px.
QList<qreal> fitToBudget(QList<qreal> widths);
QList<qreal> rowHeights(const QList<Row> &rows, int columnCount, const QList<qreal> &columnWidths);

// The cache, for tests: its number of entries, and emptying it.
qsizetype measureCacheSize();
void clearMeasureCache();

} // namespace TableLayout

} // namespace kelvo
