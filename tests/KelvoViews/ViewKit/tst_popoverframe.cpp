// A popover is a window in the shape of a rounded card with an arrow. Where
// no compositor runs, a window cannot be translucent: it is masked to that
// shape, so nothing of it (black, in a translucent window) shows round the
// corners or beside the arrow, with the arrow below its anchor or above it.

#include "KelvoViews/ViewKit/PopoverFrame.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace kelvo;

class TestPopoverFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void maskedToItsShape_data()
    {
        QTest::addColumn<bool>("anchorAtTheBottom"); // no room below: shown above
        QTest::newRow("below its anchor") << false;
        QTest::newRow("above its anchor") << true;
    }

    void maskedToItsShape()
    {
        QFETCH(bool, anchorAtTheBottom);
        const QRect screen = QApplication::primaryScreen()->availableGeometry();
        QWidget window;
        window.setGeometry(screen.left() + 40, anchorAtTheBottom ? screen.bottom() - 120 : screen.top() + 40, 600, 100);
        auto *anchor = new QPushButton(u"Due"_qs, &window);
        anchor->setGeometry(260, 40, 80, 26);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *content = new QWidget;
        content->setFixedSize(240, 160);
        QPointer<PopoverFrame> popover = new PopoverFrame(content, anchor);
        popover->popup();
        QVERIFY(QTest::qWaitForWindowExposed(popover));

        const QRegion mask = popover->mask();
        QVERIFY(!mask.isEmpty());
        const QRect all = popover->rect();
        const int arrowRow = anchorAtTheBottom ? all.bottom() : all.top();
        const QRect card = all.adjusted(0, anchorAtTheBottom ? 0 : PopoverFrame::arrowHeight, 0,
            anchorAtTheBottom ? -PopoverFrame::arrowHeight : 0);
        // Round the card's corners nothing is kept.
        for (const QPoint corner : { card.topLeft(), card.topRight(), card.bottomLeft(), card.bottomRight() }) {
            const QPoint inward(corner.x() == card.left() ? 1 : -1, corner.y() == card.top() ? 1 : -1);
            QVERIFY(!mask.contains(corner));
            QVERIFY(!mask.contains(corner + inward));
            QVERIFY(!mask.contains(corner + 2 * inward));
            QVERIFY(mask.contains(corner + 8 * inward));
        }
        // The arrow points at the anchor: its tip is kept, the row beside it
        // is not.
        const QPoint anchorCentre = popover->mapFromGlobal(anchor->mapToGlobal(anchor->rect().center()));
        const int nextToTip = anchorAtTheBottom ? arrowRow - 1 : arrowRow + 1;
        QVERIFY(mask.contains(QPoint(anchorCentre.x(), nextToTip)));
        QVERIFY(!mask.contains(QPoint(anchorCentre.x() - PopoverFrame::arrowHeight - 2, nextToTip)));
        QVERIFY(!mask.contains(QPoint(anchorCentre.x() + PopoverFrame::arrowHeight + 2, nextToTip)));
        QVERIFY(!mask.contains(QPoint(all.left(), arrowRow)));
        // The whole content is shown.
        QVERIFY(mask.contains(content->geometry()));
        popover->close();
    }

    // A button at the window's edge opens its popover inward, with room to
    // spare between the popover and the window's side; its arrow still
    // points at the button.
    void keepsClearOfTheWindowsSides_data()
    {
        QTest::addColumn<bool>("rightSide");
        QTest::newRow("at the right side") << true;
        QTest::newRow("at the left side") << false;
    }

    void keepsClearOfTheWindowsSides()
    {
        QFETCH(bool, rightSide);
        QWidget window;
        window.setGeometry(40, 40, 600, 300);
        auto *anchor = new QPushButton(u"AI"_qs, &window);
        anchor->setGeometry(rightSide ? 600 - 64 : 20, 60, 32, 26);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *content = new QWidget;
        content->setFixedSize(300, 120);
        QPointer<PopoverFrame> popover = new PopoverFrame(content, anchor);
        popover->popup();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        const QRect frame = window.frameGeometry();
        QVERIFY2(popover->geometry().left() >= frame.left() + 8, qPrintable(QString::number(popover->x())));
        QVERIFY2(popover->geometry().right() <= frame.right() - 8, qPrintable(QString::number(popover->x())));
        const QPoint anchorCentre = popover->mapFromGlobal(anchor->mapToGlobal(anchor->rect().center()));
        QVERIFY(popover->mask().contains(QPoint(anchorCentre.x(), 1)));
        popover->close();
    }
};

QTEST_MAIN(TestPopoverFrame)
#include "tst_popoverframe.moc"
