#pragma once

#include "MarkdownEditor/core/EditorTheme.h"
#include "MarkdownEditor/core/SharedValue.h"
#include "MarkdownEditor/core/TextRange.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

class QTextLayout;

namespace kelvo {

// The texts of a table row's cells, kept in one string shared by the copies
// (each cell's length, then its text): a long text's tables have hundreds
// of thousands of cells, which as strings of their own would take several
// times their size.
class TableCells
{
public:
    TableCells() = default;
    TableCells(const QStringList &cells); // NOLINT(google-explicit-constructor)
    TableCells(std::initializer_list<QString> cells)
        : TableCells(QStringList(cells))
    { }

    qsizetype size() const;
    bool isEmpty() const { return m_packed->isEmpty(); }
    QString at(qsizetype index) const;
    QString operator[](qsizetype index) const { return at(index); }
    QStringList toList() const;
    operator QStringList() const { return toList(); } // NOLINT(google-explicit-constructor)
    QString join(QChar separator) const { return toList().join(separator); }

    friend bool operator==(const TableCells &a, const TableCells &b) { return a.m_packed == b.m_packed; }

    // Packs a row's cells as they are read, in a buffer kept from one row to
    // the next: a long table is read again at every rebuild of the map, and
    // a list of strings for every row would cost more than the reading.
    class Packer
    {
    public:
        void add(QStringView cell);
        // The cells added since the last take.
        TableCells take();

    private:
        QString m_buffer;
    };

private:
    SharedValue<QString> m_packed;
};

namespace TableLayout {

struct Row
{
    int location = 0; // UTF-16 offset of the row line's start
    TableCells cells;
    bool isHeader = false;
    friend bool operator==(const Row &, const Row &) = default;
};

// What a table measures to, in device-independent pixels.
struct Measured
{
    QList<qreal> columnWidths; // fitted into the default width budget
    QList<qreal> rowHeights; // of the measured rows (see kMeasuredRows), in row order, at columnWidths
    QList<qreal> naturalWidths; // as measured, before any fitting
    QList<qreal> minimumWidths; // as wide as each column's widest word
};

} // namespace TableLayout

// One table of a text: where it stands and the cells of its rows, measured
// only when it is first asked for (measuring sets every cell in its font,
// which for a long text with many tables would cost far more than reading
// them). Rows are known by the start offset of their line; the delimiter
// row is none of them.
class TableInfo
{
public:
    TableInfo() = default;
    TableInfo(TextRange groupRange, QList<TableLayout::Row> rows)
        : groupRange(groupRange)
        , rows(std::move(rows))
    { }

    TextRange groupRange;
    QList<TableLayout::Row> rows; // in row order

    // The table measured in the theme's table cell fonts (a rough estimate
    // without a theme), made on the first ask for these fonts and kept with
    // the table and its copies. Main thread only.
    const TableLayout::Measured &measured(const EditorTheme *theme) const;
    // The height of the row whose line starts at location, if it is one: a
    // row after the measured ones (kMeasuredRows) is measured as it is asked
    // for, at the measured column widths.
    std::optional<qreal> rowHeight(int location, const EditorTheme *theme) const;

    // Tables are alike when they stand in the same place with the same
    // cells: they measure alike.
    friend bool operator==(const TableInfo &a, const TableInfo &b)
    {
        return a.groupRange == b.groupRange && a.rows == b.rows;
    }

private:
    mutable std::shared_ptr<const TableLayout::Measured> m_measured;
    mutable QString m_measuredFonts;
};

// Measures tables from their cell texts set in the theme's table cell fonts
// (EditorTheme::tableCellFont); every function that measures takes the
// theme, and a null theme (a headless caller) gets a rough estimate by
// character count. Columns at
// least 44 px wide, fitted into a 620 px budget, rows at least 28 px high
// and tall enough for their wrapped cells. The editor fits the measured
// widths again into the width it has (fitToWidth) and measures the rows it
// shows at those widths (rowHeight). Measurements are
// cached process-wide by table content and fonts, so an unchanged table is
// measured once however often the line map is rebuilt. Main thread only,
// like the cache.
//
// A table is measured over its first kMeasuredRows rows, or fewer where
// they would hold more than kMeasuredCells cells (the widths of its
// columns, and those rows' heights), the rest of its rows being measured
// one by one as they are shown: a table of exported data runs to hundreds of
// thousands of rows, whose every cell set in its font would keep the window
// from answering for a second when the table is shown, and again after
// every key typed in it. A cell wider than every cell above it that far
// down wraps.
namespace TableLayout {

inline constexpr qreal kMinimumColumnWidth = 44;
inline constexpr qreal kCellHorizontalInset = 10;
inline constexpr qreal kCellVerticalInset = 6;
inline constexpr qreal kWidthBudget = 620;
inline constexpr qreal kMinimumRowHeight = 28;
inline constexpr qreal kCellFontPixelSize = 13;
inline constexpr qsizetype kCacheLimit = 512;
inline constexpr qsizetype kMeasuredRows = 512;
// (A table of 500 columns measured over 512 rows held the window 1.7 s.)
inline constexpr qsizetype kMeasuredCells = 8 * kMeasuredRows;

// Column widths and the row heights in row order.
using Measurement = std::pair<QList<qreal>, QList<qreal>>;

// The measured layout of the rows (of the first kMeasuredRows of them), from
// the process-wide cache when the same cells were measured in the same fonts
// before. Main thread only.
std::shared_ptr<const Measured> measured(const QList<Row> &rows, const EditorTheme *theme);
Measurement measure(const QList<Row> &rows, const EditorTheme *theme);
// The widths of the columns before fitting: each as wide as its widest
// cell, at least 44 px.
QList<qreal> naturalWidths(const QList<Row> &rows, const EditorTheme *theme);
// Fits measured column widths into a width budget: when they add up to
// more, every column wider than a fair share (budget / columns) shrinks in
// proportion to its width into what the others leave, never below 44 px.
QList<qreal> fitToBudget(QList<qreal> widths, qreal budget = kWidthBudget);
QList<qreal> rowHeights(
    const QList<Row> &rows, int columnCount, const QList<qreal> &columnWidths, const EditorTheme *theme);
// The height of one row whose cells wrap within the given column widths.
qreal rowHeight(
    const QStringList &cells, bool isHeader, const QList<qreal> &columnWidths, const EditorTheme *theme);
// The widths of a table shown in `width`: as measured when they fit; else
// every column keeps at least its widest word and the rest of the width is
// shared in proportion to what each column's text would take more; when
// even the widest words do not fit, fitToBudget's shares.
QList<qreal> fitToWidth(const QList<qreal> &natural, const QList<qreal> &minimum, qreal width);
// The minimum widths of the columns: each as wide as its widest word.
QList<qreal> minimumWidths(const QList<Row> &rows, int columnCount, const EditorTheme *theme);

// A cell's text laid out in lines of `width` (broken between words, or
// inside a word wider than the line); returns its height. The measurement
// and the drawing share it.
qreal layOutCell(QTextLayout &layout, qreal width);

// The cache, for tests: its number of entries, and emptying it.
qsizetype measureCacheSize();
void clearMeasureCache();

} // namespace TableLayout

} // namespace kelvo
