#include "MarkdownEditor/core/TableLayout.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtTest/QTest>

using namespace kelvo;
using Row = TableLayout::Row;

class TestTableLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { TableLayout::clearMeasureCache(); }
    void cellsKeepTheirTexts_data();
    void cellsKeepTheirTexts();
    void fitToBudget_data();
    void fitToBudget();
    void columnsComeFromTheHeader();
    void emptyAndMissingCells();
    void longCellsWrapAndGrowTheirRow();
    void identicalTablesAreMeasuredOnce();
    void rowsRefitToAnotherWidth();
    void longTableIsMeasuredOverItsFirstRows();
    void wideTableIsMeasuredOverFewerRows();
    void cacheIsEmptiedWhenFull();
    void fontsComeFromTheTheme();

private:
    EditorTheme m_theme;
};

void TestTableLayout::cellsKeepTheirTexts_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("none") << QStringList();
    QTest::newRow("one empty cell") << QStringList { QString() };
    QTest::newRow("empty cells between") << QStringList { "a", "", "", "b", "" };
    QTest::newRow("texts like the lengths kept with them")
        << QStringList { QString(QChar(0)), QString(2, QChar(0)) + "x", QString(QChar(0xFFFF)) };
    QTest::newRow("beyond 65,535 units")
        << QStringList { QString(70000, u'w'), "after", QString(65536, u'v') };
    QTest::newRow("surrogate pairs") << QStringList { QStringLiteral("\U0001F600 b"), QStringLiteral("é") };
}

// A row's cells are kept packed in one string: each comes back as it was,
// wherever it stands, and two rows are equal exactly when their cells are.
void TestTableLayout::cellsKeepTheirTexts()
{
    QFETCH(QStringList, cells);
    const TableCells packed(cells);
    QCOMPARE(packed.toList(), cells);
    QCOMPARE(packed.size(), cells.size());
    QCOMPARE(packed.isEmpty(), cells.isEmpty());
    for (qsizetype i = 0; i < cells.size(); ++i)
        QCOMPARE(packed.at(i), cells[i]);
    QCOMPARE(packed.at(cells.size()), QString());
    QVERIFY(packed == TableCells(cells));
    QVERIFY(!(packed == TableCells(cells + QStringList { "more" })));
    if (!cells.isEmpty()) {
        QStringList joined { cells.join(QString()) };
        QCOMPARE(packed == TableCells(joined), cells.size() == 1);
    }
}

void TestTableLayout::fitToBudget_data()
{
    QTest::addColumn<QList<qreal>>("measured");
    QTest::addColumn<qreal>("budget");
    QTest::addColumn<QList<qreal>>("fitted");
    const qreal standard = TableLayout::kWidthBudget;
    QTest::newRow("within budget") << QList<qreal> { 100, 200 } << standard << QList<qreal> { 100, 200 };
    QTest::newRow("exactly the budget") << QList<qreal> { 310, 310 } << standard << QList<qreal> { 310, 310 };
    QTest::newRow("one wide column") << QList<qreal> { 100, 900 } << standard << QList<qreal> { 100, 520 };
    QTest::newRow("two wide columns share")
        << QList<qreal> { 100, 300, 900 } << standard << QList<qreal> { 100, 130, 390 };
    QTest::newRow("never below 44") << QList<qreal>(20, 44) << standard << QList<qreal>(20, 44);
    QTest::newRow("no columns") << QList<qreal> {} << standard << QList<qreal> {};
    // The editor's own width as the budget.
    QTest::newRow("narrow editor") << QList<qreal> { 100, 900 } << qreal(510) << QList<qreal> { 100, 410 };
    QTest::newRow("wide editor") << QList<qreal> { 100, 800 } << qreal(990) << QList<qreal> { 100, 800 };
}

void TestTableLayout::fitToBudget()
{
    QFETCH(QList<qreal>, measured);
    QFETCH(qreal, budget);
    QFETCH(QList<qreal>, fitted);
    QCOMPARE(TableLayout::fitToBudget(measured, budget), fitted);
}

void TestTableLayout::columnsComeFromTheHeader()
{
    // A header of two cells: the third cell of a body row is not measured.
    const auto [widths, heights]
        = TableLayout::measure({ { 0, { "a", "b" }, false }, { 10, { "x", "y", QString(400, u'w') }, false },
                                   { 20, { "p", "q" }, true } },
            &m_theme);
    QCOMPARE(widths.size(), 2);
    QCOMPARE(heights, (QList<qreal> { 28, 28, 28 }));
    QCOMPARE(widths, (QList<qreal> { 44, 44 }));

    // Without a header row the first row decides.
    const auto noHeader
        = TableLayout::measure({ { 0, { "a" }, false }, { 5, { "b", "c" }, false } }, &m_theme);
    QCOMPARE(noHeader.first.size(), 1);

    QCOMPARE(TableLayout::measure({}, &m_theme).first.size(), 0);
    const auto noColumns = TableLayout::measure({ { 0, {}, true }, { 4, { "a" }, false } }, &m_theme);
    QVERIFY(noColumns.first.isEmpty());
    QCOMPARE(noColumns.second, (QList<qreal> { 28, 28 }));
}

void TestTableLayout::emptyAndMissingCells()
{
    const auto [widths, heights]
        = TableLayout::measure({ { 0, { "", "" }, true }, { 9, { "" }, false } }, &m_theme);
    QCOMPARE(widths, (QList<qreal> { 44, 44 }));
    QCOMPARE(heights, (QList<qreal> { 28, 28 }));
}

void TestTableLayout::longCellsWrapAndGrowTheirRow()
{
    const QString words = QStringLiteral("word ").repeated(120).trimmed();
    const auto [widths, heights]
        = TableLayout::measure({ { 0, { "Name", "Notes" }, true }, { 20, { "a", words }, false } }, &m_theme);
    qreal total = 0;
    for (qreal width : widths)
        total += width;
    QVERIFY2(total <= TableLayout::kWidthBudget, qPrintable(QString::number(total)));
    QVERIFY(widths[1] > widths[0]);
    QCOMPARE(heights[0], 28.0);
    QVERIFY2(heights[1] > 60, qPrintable(QString::number(heights[1])));
    // The header's semibold font makes a header cell at least as wide as the same text in a body row.
    const auto bold = TableLayout::measure({ { 0, { "Wide header text" }, true } }, &m_theme);
    const auto plain = TableLayout::measure({ { 0, { "Wide header text" }, false } }, &m_theme);
    QVERIFY(bold.first[0] >= plain.first[0]);
}

void TestTableLayout::identicalTablesAreMeasuredOnce()
{
    const QList<Row> first { { 100, { "a", "b" }, true }, { 120, { "1", "2" }, false } };
    const QList<Row> second { { 500, { "a", "b" }, true }, { 520, { "1", "2" }, false } };
    const TableInfo one({ 100, 40 }, first);
    const TableInfo two({ 500, 40 }, second);
    // Nothing is measured until a table is asked for its measures.
    QCOMPARE(TableLayout::measureCacheSize(), 0);
    QCOMPARE(one.measured(&m_theme).columnWidths, two.measured(&m_theme).columnWidths);
    QCOMPARE(TableLayout::measureCacheSize(), 1);
    QCOMPARE(two.rowHeight(520, &m_theme), one.rowHeight(120, &m_theme));
    QVERIFY(two.rowHeight(520, &m_theme));
    QVERIFY(!two.rowHeight(120, &m_theme));
    QCOMPARE(two.groupRange, (TextRange { 500, 40 }));
    // A copy keeps what its table measured.
    TableLayout::clearMeasureCache();
    const TableInfo copy = one;
    QCOMPARE(copy.measured(&m_theme).rowHeights, one.measured(&m_theme).rowHeights);
    QCOMPARE(TableLayout::measureCacheSize(), 0);
}

void TestTableLayout::rowsRefitToAnotherWidth()
{
    // The measured widths travel with the table, so that the editor can fit
    // them into the width it has; a row measured at narrower widths grows.
    const QString notes = QStringLiteral("a long note that needs about three hundred pixels");
    const QList<Row> rows { { 0, { "Item", "Notes" }, true }, { 20, { "x", notes }, false } };
    const TableInfo info({ 0, 40 }, rows);
    const TableLayout::Measured &table = info.measured(&m_theme);
    QCOMPARE(table.naturalWidths, TableLayout::naturalWidths(rows, &m_theme));
    QCOMPARE(table.columnWidths, table.naturalWidths); // fits the standard budget
    const QList<qreal> narrow = TableLayout::fitToBudget(table.naturalWidths, 160);
    QVERIFY(narrow[1] < table.naturalWidths[1]);
    QCOMPARE(TableLayout::rowHeight(rows[1].cells, false, table.columnWidths, &m_theme), table.rowHeights[1]);
    QVERIFY(TableLayout::rowHeight(rows[1].cells, false, narrow, &m_theme) > table.rowHeights[1]);
    // A row with more cells than columns measures only the columns.
    QCOMPARE(TableLayout::rowHeight({ "a", "b", notes.repeated(9) }, false, { 44, 44 }, &m_theme), 28.0);
}

void TestTableLayout::longTableIsMeasuredOverItsFirstRows()
{
    // A table of exported data: its columns are as wide as the cells of its
    // first rows need, and a row after those is measured when asked for, at
    // those widths, so that its long cell wraps. A row there that changes
    // leaves the measurement as it is.
    const QString wide = QStringLiteral("a cell far wider than any above it, which wraps in its column");
    const auto table = [&](qsizetype wideRow, const QString &lastCell) {
        QList<Row> rows { { 0, { "Name", "Value" }, true } };
        const qsizetype count = TableLayout::kMeasuredRows + 10;
        for (qsizetype i = 1; i <= count; ++i) {
            const QString value = i == wideRow ? wide : i == count ? lastCell : QStringLiteral("x");
            rows.append({ int(i * 20), { QStringLiteral("row %1").arg(i), value }, false });
        }
        return TableInfo({ 0, int(rows.size()) * 20 }, rows);
    };
    const TableInfo early = table(TableLayout::kMeasuredRows - 1, QStringLiteral("x"));
    const TableInfo late = table(TableLayout::kMeasuredRows + 5, QStringLiteral("x"));
    const TableLayout::Measured &measured = late.measured(&m_theme);
    QCOMPARE(measured.rowHeights.size(), TableLayout::kMeasuredRows);
    QVERIFY(early.measured(&m_theme).naturalWidths[1] > measured.naturalWidths[1]);
    const int wideLocation = int(TableLayout::kMeasuredRows + 5) * 20;
    const std::optional<qreal> wrapped = late.rowHeight(wideLocation, &m_theme);
    QVERIFY(wrapped);
    QCOMPARE(*wrapped, TableLayout::rowHeight({ "row", wide }, false, measured.columnWidths, &m_theme));
    QVERIFY(*wrapped > *late.rowHeight(20, &m_theme));
    QVERIFY(!late.rowHeight(wideLocation + 1, &m_theme));
    QCOMPARE(TableLayout::measureCacheSize(), 2);
    const TableInfo edited = table(TableLayout::kMeasuredRows + 5, QStringLiteral("y"));
    QCOMPARE(edited.measured(&m_theme).columnWidths, measured.columnWidths);
    QCOMPARE(TableLayout::measureCacheSize(), 2);
}

// A table of exported data with hundreds of columns: its columns are
// measured over as many of its first rows as make kMeasuredCells cells, each
// as wide as its widest cell there, and a row after those is measured when
// asked for.
void TestTableLayout::wideTableIsMeasuredOverFewerRows()
{
    constexpr int columns = 500;
    QStringList header;
    for (int i = 0; i < columns; ++i)
        header << QStringLiteral("h%1").arg(i);
    QList<Row> rows { { 0, header, true } };
    for (int i = 1; i <= 100; ++i) {
        QStringList cells(columns, QStringLiteral("c"));
        cells[7] = i == 3 ? QStringLiteral("a much wider cell") : QStringLiteral("d");
        rows.append({ i * 20, cells, false });
    }
    const TableInfo table({ 0, int(rows.size()) * 20 }, rows);
    const TableLayout::Measured &measured = table.measured(&m_theme);
    QCOMPARE(measured.rowHeights.size(), TableLayout::kMeasuredCells / columns);
    QCOMPARE(measured.naturalWidths.size(), columns);
    QVERIFY(measured.naturalWidths[7] > measured.naturalWidths[6]);
    QVERIFY(table.rowHeight(90 * 20, &m_theme));
}

void TestTableLayout::cacheIsEmptiedWhenFull()
{
    for (int i = 0; i < 600; ++i)
        TableLayout::measured({ { 0, { QString::number(i) }, true } }, &m_theme);
    QVERIFY(TableLayout::measureCacheSize() <= 513);
    QVERIFY(TableLayout::measureCacheSize() >= 1);
}

void TestTableLayout::fontsComeFromTheTheme()
{
    const QList<Row> rows { { 0, { "Wide header text", "x" }, true }, { 30, { "mmmm mmmm", "y" }, false } };
    // A headless caller (no theme) gets the estimate by character count; it
    // leaves nothing behind that a later caller with fonts would inherit.
    const QList<qreal> estimated = TableLayout::naturalWidths(rows, nullptr);
    QCOMPARE(estimated[0],
        std::ceil(16 * TableLayout::kCellFontPixelSize * 0.55 + 2 * TableLayout::kCellHorizontalInset + 1));
    const QList<qreal> measured = TableLayout::naturalWidths(rows, &m_theme);
    const QFontMetricsF header(m_theme.tableCellFont(true));
    QCOMPARE(measured[0],
        std::ceil(header.horizontalAdvance(QStringLiteral("Wide header text"))
            + 2 * TableLayout::kCellHorizontalInset + 1));

    // Another theme's family measures the same table differently, and the
    // cache keeps the two apart.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const EditorTheme monoTheme(mono, mono);
    QCOMPARE(monoTheme.tableCellFont(false).family(), mono.family());
    QCOMPARE(monoTheme.tableCellFont(false).pixelSize(), int(TableLayout::kCellFontPixelSize));
    QVERIFY(monoTheme.tableCellFont(true).weight() > monoTheme.tableCellFont(false).weight());
    // One table measured in both, as when the theme changes: each theme's
    // fonts give their own measures.
    const TableInfo table({ 0, 40 }, rows);
    const QList<qreal> plain = table.measured(&m_theme).naturalWidths;
    const QList<qreal> fixed = table.measured(&monoTheme).naturalWidths;
    QCOMPARE(TableLayout::measureCacheSize(), 2);
    QCOMPARE(plain, measured);
    QCOMPARE(fixed, TableLayout::naturalWidths(rows, &monoTheme));
    QCOMPARE(table.measured(&m_theme).naturalWidths, measured);
    if (mono.family() != m_theme.bodyFont.family())
        QVERIFY(fixed != plain);
}

QTEST_MAIN(TestTableLayout)
#include "tst_tablelayout.moc"
