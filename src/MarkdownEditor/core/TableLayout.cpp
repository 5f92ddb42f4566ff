/*
 * Works out how wide a table's columns and how high its rows are, from the texts of its cells. A
 * measurement takes the leading rows, finds each column's natural and minimum width, fits the
 * natural widths into a budget and wraps the cells at the result to get the row heights. Results
 * are shared through a process-wide cache keyed by fonts and cell texts, and TableInfo keeps a
 * pointer to its own on top of that. The end of the code packs a row's cells into one string and
 * reads them back by walking it from the start.
 */
#include "MarkdownEditor/core/TableLayout.h"

#include "MarkdownEditor/core/MainThread.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kelvo::TableLayout {

namespace {

// The cell font of a header row (semibold) or a body row (regular), from
// the theme. Without a theme (a headless caller: no GUI application, so no
// fonts) a rough estimate by character count stands in.
class CellMetrics
{
public:
    // Both pointers are null without a theme and set with one. They point at what the theme
    // returned by reference, so the theme must outlive this object.
    CellMetrics(const EditorTheme *theme, bool isHeader)
        : m_font(theme ? &theme->tableCellFont(isHeader) : nullptr)
        , m_metrics(theme ? &theme->tableCellMetrics(isHeader) : nullptr)
    { }

    qreal width(const QString &text) const
    {
        // Ten characters count as 10 * 13 * 0.55 = 71.5 pixels.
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
        // The estimated width cut into lines of 1.25 times the font size: 100 characters (715
        // pixels) at width 200 make 4 lines, 65 pixels. The lower bound of 1 keeps a column no
        // wider than its insets from dividing by zero or less.
        if (!m_font)
            return std::ceil(this->width(text) / std::max<qreal>(width, 1)) * kCellFontPixelSize * 1.25;
        QTextLayout layout(text, *m_font);
        return layOutCell(layout, width);
    }

private:
    const QFont *m_font;
    const QFontMetricsF *m_metrics;
};

// The rows of a table that its measurement reads: no more than
// kMeasuredRows, nor more than make kMeasuredCells cells (at least one).
QList<Row> measuredRows(const QList<Row> &rows)
{
    // The first row stands for the column count, and at least 1 is taken so that the division
    // below holds. Up to 8 columns allow all 512 rows, 500 columns allow 4096 / 500 = 8, and more
    // than 4096 columns still leave one row.
    const qsizetype columns = rows.isEmpty() ? 1 : std::max<qsizetype>(1, rows.front().cells.size());
    const qsizetype count = std::clamp<qsizetype>(kMeasuredCells / columns, 1, kMeasuredRows);
    return rows.size() > count ? rows.first(count) : rows;
}

// The cache key of a table: the fonts it is measured in (two themes
// measure one table differently), then its measured rows. Made in one string
// of the right size: it is made for every table when it is first shown.
QString tableKey(const QList<Row> &rows, const EditorTheme *theme)
{
    const QString fonts = theme ? theme->tableCellFontsKey() : QString();
    // An upper bound: two characters a row for its separator and its kind, one a cell for its
    // separator, though the first of each has no separator.
    qsizetype size = fonts.size() + 1;
    for (const Row &row : rows) {
        size += 2;
        for (const QString &cell : row.cells.toList())
            size += cell.size() + 1;
    }
    QString key;
    key.reserve(size);
    key += fonts;
    key += QChar(0x1C);
    for (const Row &row : rows) {
        if (&row != &rows.front())
            key += QChar(0x1E);
        // The kind is part of the key because header and body cells are measured in different
        // fonts. A row's location is left out, so a table that only moved finds its entry again.
        key += row.isHeader ? u'H' : u'B';
        const QStringList cells = row.cells.toList();
        for (const QString &cell : cells) {
            if (&cell != &cells.front())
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
    // Cells without a width, and widths without a cell, add nothing to the height.
    const int count = std::min<int>(int(columnWidths.size()), int(cells.size()));
    for (int i = 0; i < count; ++i) {
        const qreal box = metrics.wrappedHeight(cells[i], columnWidths[i] - 2 * kCellHorizontalInset);
        // A box of 40.2 pixels gives 41 + 12 = 53; one of 16 or less stays at the minimum of 28.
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
    // Widths 100, 400 and 500 in a budget of 620 have a fair share of 206.7: the first is kept,
    // and the others share the remaining 520 as 400 : 500, which gives 231 and 288. The total is
    // over the budget here, so at least one column is wider than the share and the divisor
    // `shrinking` is not zero.
    const qreal fairShare = budget / widths.size();
    qreal keptTotal = 0;
    for (qreal width : std::as_const(widths)) {
        if (width <= fairShare)
            keptTotal += width;
    }
    const qreal remaining = std::max<qreal>(0, budget - keptTotal);
    const qreal shrinking = total - keptTotal;
    for (qreal &width : widths) {
        // Rounding down keeps the sum from passing the budget, but the minimum width may push it
        // past: 20 columns of 100 in 620 become 44 each, 880 together.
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
    // Each line needs its width before the next is created, since the width decides where the next
    // line's text starts. An invalid line means the text is used up.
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
        const QStringList cells = row.cells.toList();
        for (int i = 0; i < std::min<int>(columnCount, int(cells.size())); ++i)
            widths[i]
                = std::max(widths[i], std::ceil(metrics.widestWord(cells[i]) + 2 * kCellHorizontalInset + 1));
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
    // Past this point every column has a minimum and `least` <= `width` < `total`, so `wanted`
    // below is above zero.
    if (least > width || minimum.size() != natural.size())
        return fitToBudget(natural, width);
    // Every column keeps its widest word; what is left goes to the columns
    // in proportion to how much more their text would take.
    const qreal spare = width - least;
    const qreal wanted = total - least;
    QList<qreal> widths = minimum;
    // Natural widths 100 and 500 with minimums 60 and 100 in a width of 400 leave 240 spare for
    // 440 wanted: the columns get 81 and 318.
    for (qsizetype i = 0; i < widths.size(); ++i)
        widths[i] = std::floor(minimum[i] + spare * (natural[i] - minimum[i]) / wanted);
    return widths;
}

QList<qreal> naturalWidths(const QList<Row> &rows, const EditorTheme *theme)
{
    if (rows.isEmpty())
        return {};
    // The first header row sets the number of columns, or the first row where there is no header.
    // Cells beyond that number are not measured, and columns a row lacks keep what the other rows
    // gave them.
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
        const QStringList cells = row.cells.toList();
        for (int i = 0; i < std::min<int>(columnCount, int(cells.size())); ++i)
            widths[i]
                = std::max(widths[i], std::ceil(metrics.width(cells[i]) + 2 * kCellHorizontalInset + 1));
    }
    return widths;
}

namespace {

Measured measureWhole(const QList<Row> &allRows, const EditorTheme *theme)
{
    const QList<Row> rows = measuredRows(allRows);
    Measured result;
    result.naturalWidths = naturalWidths(rows, theme);
    result.minimumWidths = minimumWidths(rows, int(result.naturalWidths.size()), theme);
    // Without columns there is nothing to wrap, yet each measured row still gets a height, so the
    // heights stay in step with the rows.
    if (result.naturalWidths.isEmpty()) {
        result.rowHeights = QList<qreal>(rows.size(), kMinimumRowHeight);
        return result;
    }
    result.columnWidths = fitToBudget(result.naturalWidths);
    result.rowHeights = rowHeights(rows, int(result.columnWidths.size()), result.columnWidths, theme);
    return result;
}

QHash<QString, std::shared_ptr<const Measured>> &cache()
{
    static QHash<QString, std::shared_ptr<const Measured>> instance;
    return instance;
}

} // namespace

Measurement measure(const QList<Row> &rows, const EditorTheme *theme)
{
    if (rows.isEmpty())
        return {};
    // Measured afresh at each call: this neither reads nor fills the cache.
    Measured whole = measureWhole(rows, theme);
    return { std::move(whole.columnWidths), std::move(whole.rowHeights) };
}

std::shared_ptr<const Measured> measured(const QList<Row> &rows, const EditorTheme *theme)
{
    Q_ASSERT(isMainThread());
    // Only the measured rows go into the key, as the result depends on no others: tables that
    // differ further down share one entry.
    const QString key = tableKey(measuredRows(rows), theme);
    auto &measured = cache();
    auto found = measured.constFind(key);
    if (found == measured.constEnd()) {
        // Emptied as a whole once it holds more than the limit, so it reaches 513 entries at most.
        // Measurements already handed out live on through their shared pointers, and `found` is
        // set anew by the insertion.
        if (measured.size() > kCacheLimit)
            measured.clear();
        found = measured.insert(key, std::make_shared<const Measured>(measureWhole(rows, theme)));
    }
    return *found;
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

namespace kelvo {

TableCells::TableCells(const QStringList &cells)
{
    Packer packer;
    for (const QString &cell : cells)
        packer.add(cell);
    *this = packer.take();
}

void TableCells::Packer::add(QStringView cell)
{
    // The length goes first as two UTF-16 units, high half first: 70000 is stored as 1 and 4464.
    // Cells are found by length and not by a separator, so a cell may hold any character, and an
    // empty one still counts as two units.
    const auto length = std::uint32_t(cell.size());
    m_buffer += QChar(char16_t(length >> 16));
    m_buffer += QChar(char16_t(length & 0xFFFF));
    m_buffer += cell;
}

TableCells TableCells::Packer::take()
{
    TableCells cells;
    if (!m_buffer.isEmpty())
        cells.m_packed = QString(m_buffer.constData(), m_buffer.size()); // a copy of its own size
    // Emptied without giving up its memory, which the next row's cells are packed into. This is
    // why the cells above take a copy rather than share the buffer.
    m_buffer.resize(0);
    return cells;
}

namespace {

// The cells of a packed string, each as a view of it, until `visit` returns
// false.
template<typename Visit>
void forEachCell(const QString &packed, Visit visit)
{
    qsizetype at = 0;
    // The cells "ab" and "" are packed in 6 units: the walk reads a length at 0, then at 4, and
    // stops at 6.
    while (at + 2 <= packed.size()) {
        const qsizetype length = (qsizetype(packed[at].unicode()) << 16) | packed[at + 1].unicode();
        if (!visit(QStringView(packed).sliced(at + 2, length)))
            return;
        at += 2 + length;
    }
}

} // namespace

qsizetype TableCells::size() const
{
    // The count is not stored: each call walks the whole row, so a loop over the cells is cheaper
    // over toList().
    qsizetype count = 0;
    forEachCell(*m_packed, [&count](QStringView) {
        ++count;
        return true;
    });
    return count;
}

QString TableCells::at(qsizetype index) const
{
    QString found;
    forEachCell(*m_packed, [&](QStringView cell) {
        // Counts down to the cell asked for; an index past the last cell leaves `found` a null
        // string.
        if (index-- > 0)
            return true;
        found = cell.toString();
        return false;
    });
    return found;
}

QStringList TableCells::toList() const
{
    QStringList cells;
    forEachCell(*m_packed, [&cells](QStringView cell) {
        cells.append(cell.toString());
        return true;
    });
    return cells;
}

const TableLayout::Measured &TableInfo::measured(const EditorTheme *theme) const
{
    const QString fonts = theme ? theme->tableCellFontsKey() : QString();
    // Only the fonts are compared, not the rows, so the rows must be complete before the first
    // ask. The returned reference holds until this table is measured in other fonts, assigned to
    // or destroyed.
    if (!m_measured || m_measuredFonts != fonts) {
        m_measured = TableLayout::measured(rows, theme);
        m_measuredFonts = fonts;
    }
    return *m_measured;
}

std::optional<qreal> TableInfo::rowHeight(int location, const EditorTheme *theme) const
{
    // Rows stand in the order of their lines: found by bisection, as every
    // row of a long table is laid out.
    const auto row = std::lower_bound(rows.cbegin(), rows.cend(), location,
        [](const TableLayout::Row &r, int at) { return r.location < at; });
    // The bisection gives the first row at or after the location; an offset inside a row's line,
    // or on the delimiter row, matches none.
    if (row == rows.cend() || row->location != location)
        return std::nullopt;
    const TableLayout::Measured &table = measured(theme);
    const qsizetype index = row - rows.cbegin();
    // Rows past the measured ones are wrapped at each call, and their heights are not kept here.
    if (index < table.rowHeights.size())
        return table.rowHeights[index];
    return TableLayout::rowHeight(row->cells, row->isHeader, table.columnWidths, theme);
}

} // namespace kelvo
