// The design system's scroll bar: thin, no arrows, and a handle that stands
// where the view is (at the top while the view shows its top), in the light
// and the dark appearance.

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSStyle.h"

#include <QDialogButtonBox>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace kelvo;

namespace {

// The rows of `bar`, drawn over `page`, where anything differs from the page.
std::pair<int, int> markedRows(QScrollBar &bar, const QColor &page)
{
    QImage image(bar.size(), QImage::Format_RGB32);
    image.fill(page);
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != page.rgb()) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return { first, last };
}

} // namespace

class TestDSStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handle_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("handleLength");
        QTest::newRow("at the top") << 300 << 700 << 300 << 0 << 0 << 90;
        QTest::newRow("halfway") << 300 << 700 << 300 << 350 << 105 << 90;
        QTest::newRow("at the bottom") << 300 << 700 << 300 << 700 << 210 << 90;
        QTest::newRow("long content: the minimum length") << 300 << 100000 << 300 << 0 << 0 << 28;
        QTest::newRow("nothing to scroll: the whole track") << 300 << 0 << 300 << 0 << 0 << 300;
    }

    // The handle stands for the page within the whole; its place follows
    // the value from one end of the track to the other.
    void handle()
    {
        QFETCH(int, length);
        QFETCH(int, maximum);
        QFETCH(int, page);
        QFETCH(int, value);
        QFETCH(int, start);
        QFETCH(int, handleLength);
        QCOMPARE(DSStyle::handle(length, 0, maximum, page, value, false), (DSStyle::Handle { start, handleLength }));
    }

    // The extension buttons' icons, read when first drawn, are the desktop
    // style's: the same pixmaps at every size, also for a widget, in a copy
    // made before the first read, and once the widget has gone.
    void extensionIconsAreTheDesktopStyles_data()
    {
        QTest::addColumn<QStyle::StandardPixmap>("which");
        QTest::addColumn<bool>("forWidget");
        QTest::newRow("horizontal") << QStyle::SP_ToolBarHorizontalExtensionButton << false;
        QTest::newRow("vertical") << QStyle::SP_ToolBarVerticalExtensionButton << false;
        QTest::newRow("horizontal, for a widget") << QStyle::SP_ToolBarHorizontalExtensionButton << true;
        QTest::newRow("vertical, for a widget") << QStyle::SP_ToolBarVerticalExtensionButton << true;
    }

    void extensionIconsAreTheDesktopStyles()
    {
        QFETCH(QStyle::StandardPixmap, which);
        QFETCH(bool, forWidget);
        DSStyle style;
        auto widget = std::make_unique<QWidget>();
        const QWidget *asked = forWidget ? widget.get() : nullptr;
        const QIcon expected = style.baseStyle()->standardIcon(which, nullptr, asked);
        QVERIFY(!expected.isNull());
        const QIcon icon = style.standardIcon(which, nullptr, asked);
        const QIcon copy = icon; // made before it is read
        widget.reset();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes(), expected.availableSizes());
        for (const QIcon &shown : { icon, copy }) {
            for (const int side : { 8, 16, 24, 32 }) {
                QCOMPARE(shown.actualSize(QSize(side, side)), expected.actualSize(QSize(side, side)));
                QCOMPARE(shown.pixmap(side).toImage(), expected.pixmap(side).toImage());
                QCOMPARE(shown.pixmap(QSize(side, side), 2.0).toImage(), expected.pixmap(QSize(side, side), 2.0).toImage());
            }
        }
        // Other icons are the desktop style's as they were.
        QCOMPARE(style.standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage(),
            style.baseStyle()->standardIcon(QStyle::SP_DialogOkButton).pixmap(16).toImage());
    }

    // A dialog's standard buttons carry no stock picture, even over a
    // desktop style whose theme gives them one (a green arrow on "OK").
    void dialogButtonsHaveNoStockPictures()
    {
        // A desktop style that puts pictures on dialog buttons.
        class PicturedButtons final : public QProxyStyle
        {
        public:
            int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                QStyleHintReturn *returnData) const override
            {
                if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
                    return true;
                return QProxyStyle::styleHint(hint, option, widget, returnData);
            }
            QIcon standardIcon(
                StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
            {
                if (which == SP_DialogOkButton || which == SP_DialogCancelButton) {
                    QPixmap picture(16, 16);
                    picture.fill(Qt::green);
                    return QIcon(picture);
                }
                return QProxyStyle::standardIcon(which, option, widget);
            }
        };
        const auto buttonIcons = [](QStyle *style) {
            QDialogButtonBox buttons;
            buttons.setStyle(style);
            buttons.setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
            return std::pair { buttons.button(QDialogButtonBox::Ok)->icon().isNull(),
                buttons.button(QDialogButtonBox::Cancel)->icon().isNull() };
        };
        PicturedButtons desktop;
        QCOMPARE(buttonIcons(&desktop), std::pair(false, false));
        DSStyle style;
        style.setBaseStyle(new PicturedButtons);
        QCOMPARE(buttonIcons(&style), std::pair(true, true));
    }

    // A push button keeps as much room beside its title as a short one
    // has, however long its title: at least 12 px on each side.
    void buttonsKeepRoomBesideTheirTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("short") << u"Export…"_qs;
        QTest::newRow("long") << u"Check for Updates…"_qs;
        QTest::newRow("longer") << u"Add Linked Folder…"_qs;
        QTest::newRow("with a mnemonic") << u"&Open Data Folder"_qs;
    }

    void buttonsKeepRoomBesideTheirTitles()
    {
        QFETCH(QString, title);
        DSStyle style;
        QPushButton button(title);
        button.setStyle(&style);
        const int text = button.fontMetrics().horizontalAdvance(QString(title).remove(u'&'));
        const int beside = (button.sizeHint().width() - text) / 2;
        QVERIFY2(beside >= 12, qPrintable(QString::number(beside)));
    }

    void onlyTheHandleIsDrawn_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("value");
        for (bool dark : { false, true }) {
            for (int value : { 0, 350, 700 })
                QTest::addRow("%s, value %d", dark ? "dark" : "light", value) << dark << value;
        }
    }

    // Over the page colour, the only mark the bar leaves is its handle, where
    // the value puts it: no track, no arrows. While the view is at its top
    // the mark is at the top.
    void onlyTheHandleIsDrawn()
    {
        QFETCH(bool, dark);
        QFETCH(int, value);
        DSStyle style;
        const DSAppearance appearance = dark ? DSAppearance(DSAppearance::Scheme::Dark) : DSAppearance();
        QPalette palette;
        palette.setColor(QPalette::Window, DSColor::contentBackground().resolve(appearance));
        palette.setColor(QPalette::WindowText, DSColor::textPrimary().resolve(appearance));
        QScrollBar bar(Qt::Vertical);
        bar.setStyle(&style);
        bar.setPalette(palette);
        bar.setRange(0, 700);
        bar.setPageStep(300);
        bar.setValue(value);
        bar.resize(bar.sizeHint().width(), 300);
        QCOMPARE(bar.width(), DSStyle::scrollBarExtent);

        const auto [first, last] = markedRows(bar, DSColor::contentBackground().resolve(appearance));
        const DSStyle::Handle handle = DSStyle::handle(300, 0, 700, 300, value, false);
        // The handle is drawn 2 px in from its ends.
        QCOMPARE(first, handle.start + 2);
        QCOMPARE(last, handle.start + handle.length - 3);
    }
};

QTEST_MAIN(TestDSStyle)
#include "tst_dsstyle.moc"
