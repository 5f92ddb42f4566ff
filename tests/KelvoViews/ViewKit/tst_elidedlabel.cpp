#include "KelvoViews/ViewKit/ElidedLabel.h"

#include <QFont>
#include <QTest>

using namespace kelvo;

// A path too long for its label: shortened in the middle to the label's
// width, again at every change of width or font, whole again once there is
// room; always whole in the tooltip and the accessible name.
class TestElidedLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsItsWidthAndFont()
    {
        const QString path
            = QStringLiteral("/home/someone/Documents/Notes/Work/Projects/2026/Customer visits");
        ElidedLabel label(path);
        label.setSelectable(true);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QCOMPARE(label.fullText(), path);
        QCOMPARE(label.toolTip(), path);
        QCOMPARE(label.accessibleName(), path);
        QCOMPARE_LT(
            label.minimumSizeHint().width(), label.fontMetrics().horizontalAdvance(QStringLiteral("/home")));
        QCOMPARE_GE(label.sizeHint().width(), label.fontMetrics().horizontalAdvance(path));

        const auto verifyShortened = [&label, &path] {
            const QString shown = label.text();
            QVERIFY2(shown.size() < path.size(), qPrintable(shown));
            QCOMPARE_LE(label.fontMetrics().horizontalAdvance(shown), label.contentsRect().width());
            const qsizetype cut = shown.indexOf(u'…');
            QVERIFY2(cut > 0 && cut < shown.size() - 1, qPrintable(shown));
            QVERIFY(path.startsWith(shown.left(cut)));
            QVERIFY(path.endsWith(shown.mid(cut + 1)));
            // What is copied is never a shortened path.
            QCOMPARE(label.textInteractionFlags(), Qt::NoTextInteraction);
        };
        label.resize(160, label.sizeHint().height());
        verifyShortened();
        const QString at160 = label.text();
        label.resize(120, label.height());
        verifyShortened();
        QCOMPARE_LT(label.text().size(), at160.size());
        QFont larger = label.font();
        larger.setPointSizeF(larger.pointSizeF() * 2);
        label.setFont(larger);
        verifyShortened();
        label.resize(label.sizeHint().width(), label.height());
        QCOMPARE(label.text(), path);
        QCOMPARE(label.textInteractionFlags(), Qt::TextSelectableByMouse);

        const QString other = QStringLiteral("/srv/notes");
        label.setFullText(other);
        QCOMPARE(label.text(), other);
        QCOMPARE(label.toolTip(), other);
        QCOMPARE(label.accessibleName(), other);
    }
};

QTEST_MAIN(TestElidedLabel)
#include "tst_elidedlabel.moc"
