/*
 * Checks how accent colours are looked up, listed, resolved and inherited by widgets. An accent
 * holds dynamic colours, and each becomes a concrete colour only when resolved against an
 * appearance, which carries the light or dark scheme and the desktop accent. The fixed accents are
 * compared with literal colours, and the system accent with whatever desktop accent the appearance
 * brings. The last tests cover where the inputs come from: an appearance read from a palette, and
 * an accent set on a widget and found from its descendants.
 */
#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSEnvironment.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

using namespace kelvo;

namespace {
// Both appearances carry the same blue desktop accent, which none of the colours expected of the
// fixed accents share, so a fixed accent that picked up the desktop's would fail.
const DSAppearance light(DSAppearance::Scheme::Light, QColor(0x11, 0x22, 0xcc));
const DSAppearance dark(DSAppearance::Scheme::Dark, QColor(0x11, 0x22, 0xcc));

// Gives "#aarrggbb" in lower case with the alpha first, so a comparison covers the opacity as well
// and a failure prints readable text.
QString argb(const QColor &c)
{
    return c.name(QColor::HexArgb);
}
} // namespace

class TestDSAccent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with lookup() by name and runs that once per row, so the two must be
    // renamed together.
    void lookup_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blue") << "blue"
                              << "blue";
        QTest::newRow("system") << "system"
                                << "system";
        QTest::newRow("pink") << "pink"
                              << "pink";
        // Ids match exactly: a capital letter or a leading space is enough to miss, and a miss
        // gives green rather than an error.
        QTest::newRow("capitalised name") << "Blue"
                                          << "green";
        QTest::newRow("empty") << ""
                               << "green";
        QTest::newRow("unknown") << "teal"
                                 << "green";
        QTest::newRow("padded") << " blue"
                                << "green";
    }

    void lookup()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QCOMPARE(DSAccent::accent(id).id(), expected);
    }

    void allInSettingsOrder()
    {
        QStringList ids;
        for (const DSAccent &accent : DSAccent::all())
            ids << accent.id();
        // The order is part of the check, so adding or moving an accent means changing this list
        // too.
        QCOMPARE(ids, QStringList({ "system", "green", "orange", "blue", "purple", "pink" }));
        QCOMPARE(DSAccent::purple().name(), QStringLiteral("Purple"));
        // Compares addresses, not values: a lookup has to hand back the shared object itself, not
        // an equal copy.
        QCOMPARE(&DSAccent::accent(u"orange"), &DSAccent::orange());
    }

    void equalityByIdOnly()
    {
        const DSAccent copy = DSAccent::blue();
        QVERIFY(copy == DSAccent::blue());
        QVERIFY(!(DSAccent::blue() == DSAccent::green()));
    }

    void fixedAccentColours_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("lightArgb");
        QTest::addColumn<QString>("darkArgb");
        // Alphas 0.11/0.18/0.34/0.44 of 255 round to 28/46/87/112.
        QTest::newRow("green tint") << "green"
                                    << "tint"
                                    << "#1c0f8f72"
                                    << "#2e35c29c";
        // The border has the tint's RGB and differs in alpha alone: 0.34 × 255 = 86.7 rounds to
        // 87, which is 57 in hex, and 0.44 × 255 = 112.2 rounds to 112, which is 70.
        QTest::newRow("green tint border") << "green"
                                           << "tintBorder"
                                           << "#570f8f72"
                                           << "#7035c29c";
        QTest::newRow("green colour") << "green"
                                      << "color"
                                      << "#ff0f8f72"
                                      << "#ff35c29c";
        // The light appearance must also give the dark variant here, the same #35c29c that the
        // green colour row expects for dark alone.
        QTest::newRow("green sidebar is dark in both") << "green"
                                                       << "sidebarAccent"
                                                       << "#ff35c29c"
                                                       << "#ff35c29c";
        // What is drawn on a fixed accent changes with the scheme, here from near white to near
        // black, whereas the system accent keeps white in both.
        QTest::newRow("orange on accent") << "orange"
                                          << "onAccent"
                                          << "#fffffdf7"
                                          << "#ff160b07";
        QTest::newRow("blue text accent") << "blue"
                                          << "textAccent"
                                          << "#ff1f5aa3"
                                          << "#ffa9d0f7";
        QTest::newRow("purple editor text accent") << "purple"
                                                   << "nsTextAccent"
                                                   << "#ff5c41a6"
                                                   << "#ffc9b8fc";
        QTest::newRow("pink editor accent") << "pink"
                                            << "nsAccent"
                                            << "#ffc24e78"
                                            << "#ffe87ba6";
        QTest::newRow("pink sidebar") << "pink"
                                      << "sidebarAccent"
                                      << "#ffe87ba6"
                                      << "#ffe87ba6";
    }

    void fixedAccentColours()
    {
        QFETCH(QString, id);
        QFETCH(QString, member);
        QFETCH(QString, lightArgb);
        QFETCH(QString, darkArgb);
        // One dynamic colour is resolved twice, so the scheme must come from the argument and not
        // from state kept by the first call.
        const DSDynamicColor &color = memberOf(DSAccent::accent(id), member);
        QCOMPARE(argb(color.resolve(light)), lightArgb);
        QCOMPARE(argb(color.resolve(dark)), darkArgb);
    }

    // Each expected value derives from the desktop accent in the appearance. The tints keep its
    // RGB and take the same alphas as the green rows: 1c in light and 2e in dark, with 70 for the
    // dark border.
    void systemFollowsDesktopAccent()
    {
        const DSAccent &system = DSAccent::system();
        const QColor a(0x11, 0x22, 0xcc);
        QCOMPARE(system.color().resolve(light), a);
        QCOMPARE(system.nsAccent().resolve(dark), a);
        QCOMPARE(system.onAccent().resolve(light), QColor(Qt::white));
        QCOMPARE(system.onAccent().resolve(dark), QColor(Qt::white));
        QCOMPARE(argb(system.tint().resolve(light)), QStringLiteral("#1c1122cc"));
        QCOMPARE(argb(system.tint().resolve(dark)), QStringLiteral("#2e1122cc"));
        QCOMPARE(argb(system.tintBorder().resolve(dark)), QStringLiteral("#701122cc"));
        QCOMPARE(system.sidebarAccent().resolve(light), a);

        // Blended toward black by 0.3 in light, toward white by 0.35 in dark.
        const QColor textLight = system.textAccent().resolve(light);
        // Worked out, 17 × 0.7 = 11.9 gives 12 for red, and 204 × 0.7 = 142.8 gives 143 for blue.
        QCOMPARE(textLight.red(), qRound(0x11 * 0.7));
        QCOMPARE(textLight.blue(), qRound(0xcc * 0.7));
        const QColor textDark = system.nsTextAccent().resolve(dark);
        // Red moves 35% of the way to 255: 17 + 238 × 0.35 = 100.3, which rounds to 100. The blend
        // changes the channels and leaves the colour opaque, as the alpha check confirms.
        QCOMPARE(textDark.red(), qRound(0x11 + (255 - 0x11) * 0.35));
        QCOMPARE(textDark.alpha(), 255);

        // A different desktop accent shows without rebuilding the value.
        const DSAppearance other(DSAppearance::Scheme::Light, QColor(0xe0, 0x1b, 0x24));
        QCOMPARE(system.color().resolve(other), QColor(0xe0, 0x1b, 0x24));
    }

    // The scheme is inferred from window and text colours, and the highlight becomes the desktop
    // accent that the system accent resolves to.
    void appearanceFromPalette()
    {
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0x24, 0x24, 0x26));
        palette.setColor(QPalette::WindowText, QColor(0xf5, 0xf5, 0xf7));
        palette.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
        const DSAppearance appearance = DSAppearance::fromPalette(palette);
        QVERIFY(appearance.isDark());
        QCOMPARE(DSAccent::system().color().resolve(appearance), QColor(0x35, 0x84, 0xe4));

        // Window and text change together, so this pins down the outcome for a matching pair and
        // not which of the two decides it.
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        QVERIFY(!DSAppearance::fromPalette(palette).isDark());
    }

    // The nearest widget with an accent wins, counting from the widget asked about upwards; with
    // none set, or no widget at all, the answer is green.
    void environmentInheritsNearestAccent()
    {
        QCOMPARE(dsAccent(nullptr), DSAccent::green());
        QWidget window;
        auto *panel = new QWidget(&window);
        auto *row = new QWidget(panel);
        QCOMPARE(dsAccent(row), DSAccent::green());

        // Set after the children exist, so a later change on an ancestor has to reach widgets
        // already in place.
        setDsAccent(&window, DSAccent::blue());
        QCOMPARE(dsAccent(row), DSAccent::blue());
        setDsAccent(panel, DSAccent::pink());
        QCOMPARE(dsAccent(row), DSAccent::pink());
        // An accent set on the panel applies downwards only and leaves its parent as it was.
        QCOMPARE(dsAccent(&window), DSAccent::blue());
    }

private:
    // Maps the member column of the data rows to a getter. The result is a reference obtained from
    // the accent passed in, so that accent must outlive it; the caller passes the shared object
    // from the lookup, not a temporary.
    static const DSDynamicColor &memberOf(const DSAccent &accent, const QString &member)
    {
        if (member == u"color")
            return accent.color();
        if (member == u"onAccent")
            return accent.onAccent();
        if (member == u"tint")
            return accent.tint();
        if (member == u"tintBorder")
            return accent.tintBorder();
        if (member == u"textAccent")
            return accent.textAccent();
        if (member == u"sidebarAccent")
            return accent.sidebarAccent();
        if (member == u"nsAccent")
            return accent.nsAccent();
        // Reached by every name not matched above, so a new member needs its own branch before its
        // rows test the right colour.
        return accent.nsTextAccent();
    }
};

// Supplies main() with the application object that the widgets need. The moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDSAccent)
#include "tst_dsaccent.moc"
