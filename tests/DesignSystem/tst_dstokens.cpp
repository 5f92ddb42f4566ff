/*
 * Checks the design system's basic values (colours, fonts and sidebar tints) against fixed
 * numbers, and its image and symbol loading against real files and drawn pixels. Qt Test runs each
 * private slot as a test, and a slot whose name ends in _data fills the rows for its namesake. The
 * tests share the two appearances below and otherwise build what they need, using temporary
 * folders for files. The last test also changes QIcon's theme settings, which belong to the whole
 * process.
 */
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSImage.h"
#include "DesignSystem/DSSidebarTint.h"
#include "DesignSystem/DSSymbol.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace kelvo;

namespace {
// Both schemes are named outright, so expected colours do not depend on what a default appearance
// means.
const DSAppearance light(DSAppearance::Scheme::Light);
const DSAppearance dark(DSAppearance::Scheme::Dark);
} // namespace

class TestDSTokens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hex()
    {
        // Red 0x1D is 29 and blue 0x1F is 31, so a swap of the two channels would show.
        const QColor c = dsHex(0x1D1D1F);
        QCOMPARE(c.redF(), 29 / 255.0f);
        QCOMPARE(c.blueF(), 31 / 255.0f);
        QCOMPARE(c.alphaF(), 1.0f);
        // The bits above the low 24 are ignored and not read as alpha: 0x01FFFFFF is still opaque
        // white.
        QCOMPARE(dsHex(0x01FFFFFF), QColor(Qt::white));
        // Half of 255 is 127.5, which comes out as 128.
        QCOMPARE(dsHex(0x000000, 0.5).alpha(), 128);
    }

    void dynamicColours()
    {
        // A default appearance (no better match) resolves light.
        QCOMPARE(DSColor::textPrimary().resolve(DSAppearance()), dsHex(0x1D1D1F));
        QCOMPARE(DSColor::textPrimary().resolve(dark), dsHex(0xF5F5F7));
        // The view token is the editor token itself.
        QCOMPARE(&DSColor::textPrimary(), &DSNSColor::textPrimary());
        QCOMPARE(&DSColor::cardBorder(), &DSNSColor::cardBorder());
        // The sidebar background is one fixed colour, dark even in the light appearance, so it
        // must not count as dynamic.
        QCOMPARE(DSColor::sidebarBackground().resolve(light), dsHex(0x1B1D20));
        QVERIFY(!DSColor::sidebarBackground().isDynamic());
        // HexArgb puts alpha first: d9 is 217 of 255, about 85 % opaque.
        QCOMPARE(DSColor::cardBackground().resolve(dark).name(QColor::HexArgb), QStringLiteral("#d92c2c30"));
        QCOMPARE(DSNSColor::separator().resolve(light).name(QColor::HexArgb), QStringLiteral("#18000000"));
        QCOMPARE(DSColor::windowBackground().resolve(dark), dsHex(0x1F1F21));
        // Changing the alpha of a token gives another token, which still has to be resolved for an
        // appearance.
        QCOMPARE(DSColor::windowBackground().withAlpha(0.5).resolve(light).alpha(), 128);
    }

    void fonts()
    {
        // QFont gives a pixelSize of -1 when its size was set in points, so these checks also
        // require sizes set in pixels.
        QCOMPARE(DSFont::body().pixelSize(), 13);
        QCOMPARE(DSFont::rowLabel().weight(), QFont::Medium);
        QCOMPARE(DSFont::sectionHeader().weight(), QFont::DemiBold);
        QCOMPARE(DSFont::badge().pixelSize(), 10);
    }

    void imageFromFile()
    {
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("a.png"));
        QImage image(4, 3, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(png));
        // The name ends in .png but the content is text, so the failure has to come from decoding
        // and not from the extension.
        QFile text(dir.filePath(QStringLiteral("b.png")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not an image");
        // Closing flushes the buffered bytes to disk before dsImage reads the file.
        text.close();

        // Width and height differ, so swapped dimensions would be noticed.
        QCOMPARE(dsImage(QUrl::fromLocalFile(png)).size(), QSize(4, 3));
        QVERIFY(dsImage(QUrl::fromLocalFile(text.fileName())).isNull());
        // A missing file gives a null image, just as one that cannot be decoded does.
        QVERIFY(dsImage(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.png")))).isNull());
    }

    void tintLookup_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rose") << "rose"
                              << "rose";
        QTest::newRow("slate") << "slate"
                               << "slate";
        // Ids are matched with case: "Rose" is not "rose" and gets the fallback.
        QTest::newRow("capitalised") << "Rose"
                                     << "sand";
        QTest::newRow("empty") << ""
                               << "sand";
        QTest::newRow("unknown") << "teal"
                                 << "sand";
    }

    void tintLookup()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        // The "sand" expected for unmatched ids is the fallback passed here.
        QCOMPARE(DSSidebarTint::tint(id, DSSidebarTint::sand()).id(), expected);
    }

    void tintColours()
    {
        QCOMPARE(DSSidebarTint::all().size(), 7);
        QCOMPARE(DSSidebarTint::mint().root(), dsHex(0x84B5A6));
        // A child row's tint is the root colour with alpha a6, 166 of 255 or about 65 %.
        QCOMPARE(DSSidebarTint::mint().child().name(QColor::HexArgb), QStringLiteral("#a684b5a6"));
        QCOMPARE(DSSidebarTint::lavender().name(), QStringLiteral("Lavender"));
        // Equality goes by id.
        QVERIFY(
            DSSidebarTint(QStringLiteral("rose"), QStringLiteral("x"), 0x000000) == DSSidebarTint::rose());
        // A fallback that is not one of the seven comes back unchanged.
        const DSSidebarTint own(QStringLiteral("own"), QStringLiteral("Own"), 0x123456);
        QCOMPARE(DSSidebarTint::tint(u"nope", own).root(), dsHex(0x123456));
    }

    // Every symbol the design system draws has an SVG of its own, drawn on the
    // same 16-unit grid as the rest of the set.
    void everySymbolDraws()
    {
        const QStringList symbols = DSSymbol::knownSymbols();
        // Naming one known symbol keeps the loop below from passing over an empty list.
        QVERIFY(symbols.contains(QStringLiteral("star.fill")));
        for (const QString &symbol : symbols) {
            QFile svg(DSSymbol::fallbackPath(symbol));
            QVERIFY2(svg.open(QIODevice::ReadOnly), qPrintable(symbol));
            QVERIFY2(svg.readAll().contains(R"(viewBox="0 0 16 16")"), qPrintable(symbol));
            // A size of 13 at scale 2 gives a 16 by 16 canvas, which is 32 by 32 device pixels.
            const QPixmap pm = DSSymbol::pixmap(symbol, 13, QColor(0x0F, 0x8F, 0x72), 2.0);
            QVERIFY2(!pm.isNull(), qPrintable(symbol));
            QCOMPARE(pm.deviceIndependentSize(), QSizeF(16, 16));
            const QImage image = pm.toImage();
            int inked = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor px = image.pixelColor(x, y);
                    // Faint edge pixels are left out, since premultiplied rounding shifts their
                    // colour too far to compare.
                    if (px.alpha() > 200) {
                        ++inked;
                        // Tinted, not black (premultiplied rounding aside).
                        QVERIFY(qAbs(px.red() - 0x0F) <= 2 && qAbs(px.green() - 0x8F) <= 2);
                    }
                }
            }
            // An SVG that opens but draws next to nothing fails here.
            QVERIFY2(inked > 20, qPrintable(symbol));
        }
        QVERIFY(DSSymbol::pixmap(u"no.such.symbol", 13, Qt::black, 1).isNull());
        QVERIFY(DSSymbol::fallbackPath(u"no.such.symbol").isEmpty());
    }

    // A desktop theme that has icons for our names (filled squares here) does
    // not replace our outline drawings: the empty star stays hollow.
    void ownDrawingsBeforeTheIconTheme()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString theme = dir.filePath(QStringLiteral("filled"));
        QVERIFY(QDir().mkpath(theme + QStringLiteral("/scalable")));
        // True only if the file opened and took all the bytes; it is closed on return, before the
        // theme is looked up.
        const auto write = [](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write(theme + QStringLiteral("/index.theme"),
            "[Icon Theme]\nName=filled\nDirectories=scalable\n\n"
            "[scalable]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n"));
        // The square covers the whole canvas, so a transparent pixel proves that the theme's icon
        // was not used.
        const QByteArray square = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"
                                  R"(<rect width="16" height="16" fill="#000"/></svg>)";
        for (const char16_t *symbol : { u"star", u"trash" }) {
            const QString name = DSSymbol::themeName(symbol);
            QVERIFY(write(theme + QStringLiteral("/scalable/") + name + QStringLiteral(".svg"), square));
        }
        // The search path is the folder that holds the theme folder; the name then picks "filled"
        // inside it.
        QIcon::setThemeSearchPaths({ dir.path() });
        QIcon::setThemeName(QStringLiteral("filled"));
        // Without this check the test could pass merely because the theme was never found.
        QVERIFY(QIcon::hasThemeIcon(DSSymbol::themeName(u"star")));

        const QColor ink(0x12, 0x34, 0x56);
        const QImage star = DSSymbol::pixmap(u"star", 13, ink, 1).toImage();
        // At scale 1 the image is 16 by 16: the corner lies outside the star, and (8, 9) in its
        // hollow middle.
        QCOMPARE(star.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(star.pixelColor(8, 9).alpha(), 0);
        const QImage trash = DSSymbol::pixmap(u"trash", 13, ink, 1).toImage();
        QCOMPARE(trash.pixelColor(0, 15).alpha(), 0);
        // The theme name is global to the process, so the test's own is not left set.
        QIcon::setThemeName(QString());
    }
};

QTEST_MAIN(TestDSTokens)
#include "tst_dstokens.moc"
