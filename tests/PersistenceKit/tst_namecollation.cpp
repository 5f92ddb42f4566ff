#include "PersistenceKit/NameCollation.h"

#include <QTest>
#include <algorithm>

using namespace kelvo;

// The one collator every name sort uses: file-manager order in the given
// locale, also when the program runs in the C locale (LANG=C), where Qt on
// its own would compare code points.
class TestNameCollation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void order_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("names"); // in the expected order

        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
        const QStringList mixed { u"alpha"_qs, u"Beta"_qs, u"file2"_qs, u"File10"_qs, u"x 9"_qs, u"x 10"_qs,
            u"x 100"_qs };
        QTest::newRow("English") << english << mixed;
        QTest::newRow("C locale") << QLocale::c() << mixed;
        QTest::newRow("a locale Qt does not know") << QLocale(u"xx_XX"_qs) << mixed;
        // The locale still counts where it knows better: Swedish puts å after z.
        QTest::newRow("Swedish") << swedish << QStringList { u"ost"_qs, u"zebra"_qs, u"åsna"_qs };
        QTest::newRow("English å") << english << QStringList { u"åsna"_qs, u"ost"_qs, u"zebra"_qs };
    }
    void order()
    {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, names);
        const QCollator collator = nameCollator(locale);
        QStringList sorted = names;
        std::reverse(sorted.begin(), sorted.end());
        std::stable_sort(sorted.begin(), sorted.end(),
            [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
        QCOMPARE(sorted, names);
        QCOMPARE(collator.compare(u"Notes"_qs, u"notes"_qs), 0);
    }

    // Without an argument the collator follows the default locale.
    void defaultLocale()
    {
        QLocale::setDefault(QLocale::c());
        QVERIFY(nameCollator().compare(u"x 9"_qs, u"x 10"_qs) < 0);
        QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
        QVERIFY(nameCollator().compare(u"zebra"_qs, u"åsna"_qs) < 0);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(nameCollator().compare(u"åsna"_qs, u"zebra"_qs) < 0);
    }
};

QTEST_GUILESS_MAIN(TestNameCollation)
#include "tst_namecollation.moc"
