/*
 * Checks the arithmetic of the sidebar's width and of the toolbar's insets from tables of numbers,
 * without showing a window. Each test has a data slot whose rows it fetches by column name, so the
 * names and types must agree in both. The drag test plays several translations through one drag
 * object, while the inset test makes a single call per row.
 */
#include "KelvoViews/Shell/SidebarResizeDrag.h"
#include "KelvoViews/Shell/ToolbarInsets.h"

#include <QTest>

using namespace kelvo;

class TestShellLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resizeDrag_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QList<double>>("translations");
        QTest::addColumn<QList<double>>("widths");

        QTest::newRow("narrower than the minimum") << 220.0 << QList<double> { -50 } << QList<double> { 200 };
        QTest::newRow("wider than the maximum") << 220.0 << QList<double> { 300 } << QList<double> { 420 };
        // Both translations count from 220: 220 + 90 = 310, then 220 + 10 = 230. Adding the second
        // to the current width would give 320 instead.
        QTest::newRow("out and back in one drag")
            << 220.0 << QList<double> { 90, 10 } << QList<double> { 310, 230 };
        QTest::newRow("back past the start") << 300.0 << QList<double> { 50, -40 } << QList<double> { 350, 260 };
        // Half points inside the range survive: 220 - 19.5 = 200.5. At the top, 220 + 200.5 =
        // 420.5 is cut to 420.
        QTest::newRow("the edges") << 220.0 << QList<double> { -20, -19.5, 200, 200.5 }
                                   << QList<double> { 200, 200.5, 420, 420 };
    }

    // The start width is taken at the first change; later changes measure
    // from it, whatever the settings hold meanwhile.
    void resizeDrag()
    {
        QFETCH(double, stored);
        QFETCH(QList<double>, translations);
        QFETCH(QList<double>, widths);

        SidebarResizeDrag drag;
        QVERIFY(!drag.isDragging());
        double current = stored;
        for (qsizetype i = 0; i < translations.size(); ++i) {
            // The result is fed back as the current width, as if the settings had stored it
            // between two changes.
            current = drag.change(current, translations[i]);
            QCOMPARE(current, widths[i]);
        }
        QCOMPARE(drag.startWidth(), stored);
        drag.end();
        QVERIFY(!drag.isDragging());
        // The next drag starts from the width stored then.
        QCOMPARE(drag.change(current, 0), SidebarResizeDrag::clamp(current));
    }

    void insets_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("ai");
        QTest::addColumn<double>("toggle");
        QTest::addColumn<double>("create");

        QTest::newRow("220 with AI") << true << 220.0 << true << 28.0 << 56.0;
        QTest::newRow("220 without AI") << true << 220.0 << false << 60.0 << 56.0;
        QTest::newRow("420 with AI") << true << 420.0 << true << 228.0 << 56.0;
        QTest::newRow("420 without AI") << true << 420.0 << false << 260.0 << 56.0;
        // With AI the expected toggle inset is the width less 192, but at least 8: 220 gives 28,
        // and 200 gives exactly 8. Without AI it is 32 more.
        QTest::newRow("200 with AI") << true << 200.0 << true << 8.0 << 56.0;
        QTest::newRow("200 without AI") << true << 200.0 << false << 40.0 << 56.0;
        QTest::newRow("below the floor") << true << 150.0 << true << 8.0 << 56.0;
        QTest::newRow("hidden") << false << 300.0 << true << 8.0 << 8.0;
    }

    void insets()
    {
        QFETCH(bool, visible);
        QFETCH(double, width);
        QFETCH(bool, ai);
        QFETCH(double, toggle);
        QFETCH(double, create);
        // The parentheses around the braces keep the macro from taking the comma as an argument
        // separator.
        QCOMPARE(ToolbarInsets::compute(visible, width, ai), (ToolbarInsets { toggle, create }));
    }
};

QTEST_APPLESS_MAIN(TestShellLayout)
#include "tst_shelllayout.moc"
