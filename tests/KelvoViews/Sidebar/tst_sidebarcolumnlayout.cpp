/*
 * Checks the arithmetic of a column of stacked lines: where each line starts, how tall the column
 * is, and which lines a vertical pixel range touches. Heights go in first, and positions and
 * ranges are then worked out from them.
 */
#include "KelvoViews/Sidebar/SidebarColumnLayout.h"

#include <QTest>

using namespace kelvo;

class TestSidebarColumnLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stacking()
    {
        // A gap of 3 between lines and a margin of 8 below the last.
        SidebarColumnLayout layout(3, 8);
        // Without lines the margin doesn't count either.
        QCOMPARE(layout.totalHeight(), 0);
        layout.setHeights({ 20, 30, 10 });
        QCOMPARE(layout.count(), 3);
        QCOMPARE(layout.top(0), 0);
        QCOMPARE(layout.top(1), 23);
        // 20 + 3 + 30 + 3 = 56; adding the last line's 10 and the margin of 8 gives the total of
        // 74.
        QCOMPARE(layout.top(2), 56);
        QCOMPARE(layout.height(1), 30);
        QCOMPARE(layout.totalHeight(), 74);
        // Replaces the earlier heights. A single line has no gap, so the total is 12 + 8 = 20.
        layout.setHeights({ 12 });
        QCOMPARE(layout.count(), 1);
        QCOMPARE(layout.totalHeight(), 20);
    }

    // Lines 20, 30 and 10 px high, 3 px apart: [0, 20), [23, 53), [56, 66).
    void linesIn_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<qsizetype>("first");
        QTest::addColumn<qsizetype>("last");
        QTest::newRow("whole column") << 0 << 74 << qsizetype(0) << qsizetype(3);
        QTest::newRow("first pixel") << 0 << 1 << qsizetype(0) << qsizetype(1);
        QTest::newRow("last pixel of a line") << 19 << 20 << qsizetype(0) << qsizetype(1);
        QTest::newRow("only a gap") << 20 << 23 << qsizetype(1) << qsizetype(1);
        QTest::newRow("gap into the next line") << 20 << 24 << qsizetype(1) << qsizetype(2);
        QTest::newRow("inside one line") << 30 << 40 << qsizetype(1) << qsizetype(2);
        QTest::newRow("across two lines") << 50 << 60 << qsizetype(1) << qsizetype(3);
        QTest::newRow("starts above the column") << -50 << 5 << qsizetype(0) << qsizetype(1);
        QTest::newRow("wholly above") << -50 << 0 << qsizetype(0) << qsizetype(0);
        QTest::newRow("in the bottom margin") << 66 << 200 << qsizetype(3) << qsizetype(3);
        QTest::newRow("empty range") << 30 << 30 << qsizetype(0) << qsizetype(0);
    }
    void linesIn()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(qsizetype, first);
        QFETCH(qsizetype, last);
        SidebarColumnLayout layout(3, 8);
        layout.setHeights({ 20, 30, 10 });
        const SidebarColumnLayout::Range range = layout.linesIn(from, to);
        // An empty result may sit at any index, so its length is compared first and its start only
        // when lines are expected.
        QCOMPARE(range.last - range.first, last - first);
        if (first != last)
            QCOMPARE(range.first, first);

        // With no lines, every range in the table must come back empty.
        SidebarColumnLayout empty(3, 8);
        empty.setHeights({});
        const SidebarColumnLayout::Range none = empty.linesIn(from, to);
        QCOMPARE(none.first, none.last);
    }
};

// Needs no application object, as only numbers are computed.
QTEST_APPLESS_MAIN(TestSidebarColumnLayout)
#include "tst_sidebarcolumnlayout.moc"
