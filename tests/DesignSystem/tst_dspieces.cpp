/*
 * Checks the behaviour and the painted pixels of the smaller design-system pieces: the new-task
 * bar, badges and key caps, section labels, grouped form sections and shadows. Widget tests drive
 * real widgets with key presses, palette changes or hidden rows, then read back signals, geometry
 * and state. Painting tests draw into a QImage over a known ground and examine its pixels. The
 * last two compare a fast routine that paints in slices with a reference drawn whole on an
 * identical canvas. Each test builds its own objects, so they do not depend on running in order.
 */
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSGroupedForm.h"
#include "DesignSystem/DSLabelViews.h"
#include "DesignSystem/DSLegibilityShadow.h"
#include "DesignSystem/DSSurface.h"
#include "DesignSystem/NewTaskBar.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace kelvo;

namespace {
// Default construction has to mean the light scheme, since the tests below use this object for
// their light expectations.
const DSAppearance light;
const DSAppearance dark(DSAppearance::Scheme::Dark);

// Pixels clearly darker than the mid-grey ground, below the text's baseline area.
int darkPixels(const SectionLabel &label, const DSAppearance &appearance)
{
    // The ground is grey 150 and a pixel counts when its grey value is below 100, so edges that
    // darken the ground slightly are not taken for shadow.
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(150, 150, 150));
    QPainter p(&image);
    label.paint(&p, QRectF(0, 0, 200, 40), appearance);
    p.end();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 100)
                ++count;
        }
    }
    return count;
}

// The lines drawn across the box between its rows, counted down one column
// near the trailing edge, where no row paints anything of its own.
int hairlines(QWidget *box)
{
    const QImage image = box->grab().toImage();
    const int x = image.width() - 20;
    // The reference colour comes from near the top of the first row, so that row must show plain
    // ground at this column.
    const QRgb ground = image.pixel(x, 6);
    int lines = 0;
    bool onLine = false;
    // Three pixels are skipped at the top and bottom, which keeps the outer edge of the box from
    // counting as a line.
    for (int y = 3; y < image.height() - 3; ++y) {
        const bool differs = image.pixel(x, y) != ground;
        // Counts a line where it begins, not each of its pixels: a line two pixels thick, as on a
        // scaled screen, still adds one.
        if (differs && !onLine)
            ++lines;
        onLine = differs;
    }
    return lines;
}
} // namespace

class TestDSPieces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newTaskBarSubmitsUntouchedText()
    {
        NewTaskBar bar;
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.lineEdit()->setFocus();
        // The spy is connected before the first key press; it records signals from its creation
        // onwards.
        QSignalSpy submitted(&bar, &NewTaskBar::submitted);

        QTest::keyClick(bar.lineEdit(), Qt::Key_Return); // an empty field still submits
        QCOMPARE(submitted.size(), 1);

        QTest::keyClicks(bar.lineEdit(), QStringLiteral("  Buy milk  "));
        QTest::keyClick(bar.lineEdit(), Qt::Key_Return);
        QCOMPARE(submitted.size(), 2);
        QCOMPARE(bar.text(), QStringLiteral("  Buy milk  ")); // neither trimmed nor cleared

        // From here on a submit empties the field through this handler, while the bar itself
        // leaves the text alone. Key_Enter is the keypad key, so the next step also shows that it
        // submits like Return.
        QObject::connect(&bar, &NewTaskBar::submitted, &bar, [&bar] { bar.setText(QString()); });
        QTest::keyClick(bar.lineEdit(), Qt::Key_Enter);
        QVERIFY(bar.text().isEmpty()); // the caller clears it
    }

    void newTaskBarParts()
    {
        NewTaskBar bar;
        QCOMPARE(bar.lineEdit()->placeholderText(), QStringLiteral("New task\u2026"));
        auto *trailing = new QWidget;
        trailing->setFixedSize(20, 10);
        bar.setTrailingWidget(trailing);
        // The fixed width of 400 makes the right edge predictable: the key cap must end at 400 -
        // 12 = 388.
        bar.resize(400, bar.sizeHint().height());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const auto keyCaps = bar.findChildren<KeyCapLabelView *>();
        QCOMPARE(keyCaps.size(), 1);
        QCOMPARE(keyCaps.first()->accessibleName(), QStringLiteral("Ctrl+N"));
        // Field, trailing widget, key cap, 8 px apart, inside 12 px of padding.
        QCOMPARE(trailing->x(), bar.lineEdit()->geometry().right() + 1 + 8);
        // QRect::right() is the last pixel inside, x + width - 1, so 1 is added to reach the true
        // edge before the 8 px gap.
        QCOMPARE(keyCaps.first()->x(), trailing->geometry().right() + 1 + 8);
        QCOMPARE(keyCaps.first()->geometry().right() + 1, 400 - 12);
        bar.setTrailingWidget(nullptr);
        // Taking the widget out leads to a new layout that may arrive through the event loop, so
        // the check retries until the key cap has moved next to the field.
        QTRY_COMPARE(keyCaps.first()->x(), bar.lineEdit()->geometry().right() + 1 + 8);
        // The bar is as tall as the taller of its two remaining parts plus 20 px in all. The 10 px
        // trailing widget has gone and plays no part.
        QCOMPARE(bar.height(), qMax(bar.lineEdit()->sizeHint().height(), keyCaps.first()->height()) + 20);
    }

    void badgeHasNoFillKeyCapHasAPlate()
    {
        QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
        // Red is far from the plate colour expected below, so a missing plate, or a fill behind
        // the badge, is easy to tell from the ground.
        image.fill(Qt::red);
        QPainter p(&image);
        const DSBadge badge(QStringLiteral("Late"));
        badge.paint(&p, QPointF(2, 2), light);
        const KeyCapLabel key(QStringLiteral("Ctrl+N"));
        key.paint(&p, QPointF(2, 22), light);
        p.end();
        // Inside the capsule, beside the text, the red behind shows through.
        QCOMPARE(image.pixelColor(2 + 3, 2 + int(badge.size().height() / 2)), QColor(Qt::red));
        // Samples 2 px in from the plate's left edge at half its height, beside the letters, where
        // the light plate colour must cover the red.
        QCOMPARE(image.pixelColor(2 + 2, 22 + int(key.size().height() / 2)).rgb(), dsHex(0xF2F1EE).rgb());
        // The width is the text's advance plus 14 px in all. Measuring with the badge's own font
        // keeps the check independent of which font is installed.
        QCOMPARE(badge.size().width(),
            QFontMetricsF(DSFont::badge()).horizontalAdvance(QStringLiteral("Late")) + 14);
    }

    void sectionLabelWrapsAndShadows()
    {
        const SectionLabel label(QStringLiteral("Completed tasks from last week"));
        // At 60 px the label needs more than one line, while at 400 px it fits on one. The next
        // check relies on that: one line's height plus 14 and 5 px.
        QVERIFY(label.heightForWidth(60) > label.heightForWidth(400));
        QCOMPARE(label.heightForWidth(400), 14 + QFontMetricsF(DSFont::sectionLabel()).height() + 5);
        // A dark shadow under the letters in the dark appearance only.
        QCOMPARE(darkPixels(label, light), 0);
        // The limit of 20 pixels proves that a shadow is there without fixing an exact count,
        // which would change with the font rendering.
        QVERIFY(darkPixels(label, dark) > 20);
    }

    void formSectionRows()
    {
        // An empty footer text must create no footer at all, rather than an empty one.
        DSFormSection section(QStringLiteral("Header"), QString());
        QVERIFY(section.header());
        QVERIFY(!section.footer());
        auto *first = new QLabel(QStringLiteral("first"));
        auto *second = new QLabel(QStringLiteral("second"));
        auto *third = new QLabel(QStringLiteral("third"));
        section.addWidget(first);
        section.addWidget(third);
        // Adding the third row first and then inserting at index 1 puts the new row between the
        // two, which the rows() check further down confirms.
        section.insertWidget(1, second);
        auto *field = new QLineEdit;
        QLabel *title = section.addRow(QStringLiteral("Field"), field);
        QCOMPARE(title->buddy(), field);
        QCOMPARE(section.rows().size(), 4);
        QCOMPARE(field->parentWidget(), section.rows().last());
        // Deleting a row directly must also take it out of rows(). The field is a child of that
        // row and goes with it, so it must not be touched after this.
        delete section.rows().last();
        QCOMPARE(section.rows(), (QList<QWidget *> { first, second, third }));
        section.resize(300, 200);
        section.show();
        // Three visible rows have two lines between them, and none above the first or below the
        // last.
        QCOMPARE(hairlines(section.box()), 2);

        // A hidden row takes no room and draws no line.
        const int fullHeight = section.box()->sizeHint().height();
        // A row's height is its size hint raised to its minimum size, because a bare label's hint
        // can be smaller than the 30 px checked next.
        const int rowHeight = second->sizeHint().expandedTo(second->minimumSize()).height();
        QVERIFY(rowHeight >= 30);
        second->hide();
        // Hiding a row merely queues a new layout. Activating the outer layout and then the box's
        // brings the size hint up to date without running the event loop.
        section.layout()->activate();
        section.box()->layout()->activate();
        // The difference is exactly one row height, so the line that vanishes with the row takes
        // up no layout space of its own.
        QCOMPARE(section.box()->sizeHint().height(), fullHeight - rowHeight);
        QCOMPARE(hairlines(section.box()), 1);
    }

    void installedShadowFollowsThePalette()
    {
        QLabel caption(QStringLiteral("3 completed"));
        DSLegibilityShadow::install(&caption);
        QVERIFY(caption.graphicsEffect());
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::black);
        palette.setColor(QPalette::WindowText, Qt::white);
        // setPalette sends the change event before it returns, so the effect's state can be
        // checked on the next line. White text on black needs the shadow on; the reverse below
        // needs it off.
        caption.setPalette(palette);
        QVERIFY(caption.graphicsEffect()->isEnabled());
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        caption.setPalette(palette);
        QVERIFY(!caption.graphicsEffect()->isEnabled());
    }

    void outlinedRectMatchesOneDrawnWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("borderWidth");
        QTest::newRow("palette panel") << QSize(580, 262) << qreal(12) << qreal(0.5);
        QTest::newRow("header only") << QSize(580, 45) << qreal(12) << qreal(0.5);
        // Two corners of radius 12 need 24 px but the side is 20, so the corners would overlap.
        // Both ways of drawing must cope with this alike.
        QTest::newRow("smaller than the corners") << QSize(20, 20) << qreal(12) << qreal(0.5);
        QTest::newRow("wide border, odd radius") << QSize(120, 80) << qreal(7.5) << qreal(2);
    }

    // The edge pixels let the ground through as a pen-drawn rectangle does.
    // Compositing through the cached tile may round a corner pixel's channel
    // by up to two levels; a wrong slice is off by more.
    void outlinedRectMatchesOneDrawnWhole()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, radius);
        QFETCH(qreal, borderWidth);
        const QRectF rect(QPointF(10, 10), size);
        const QColor fill(0xF2, 0xF1, 0xEE);
        // The border is partly transparent, so a pixel painted twice or left out where slices meet
        // changes the blend and shows up in the comparison.
        const QColor border(20, 20, 20, 200);
        const auto canvas = [&size] {
            // Leaves 10 px of ground on every side, matching the rectangle's origin at (10, 10).
            QImage image(size + QSize(20, 20), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(90, 120, 150));
            return image;
        };
        QImage whole = canvas();
        {
            QPainter painter(&whole);
            // As a widget of that size paints it.
            painter.setClipRect(rect);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(border, borderWidth));
            painter.setBrush(fill);
            // A pen is centred on its path, so the path moves in by half the border to keep the
            // stroke inside the rectangle: 0.25 px for a 0.5 border, 1 px for a 2 px one.
            const qreal h = borderWidth / 2;
            painter.drawRoundedRect(rect.adjusted(h, h, -h, -h), radius, radius);
        }
        QImage sliced = canvas();
        {
            QPainter painter(&sliced);
            dsPaintOutlinedRoundedRect(&painter, rect, radius, fill, border, borderWidth);
        }
        int worst = 0;
        for (int y = 10; y < 10 + size.height(); ++y) {
            for (int x = 10; x < 10 + size.width(); ++x) {
                const QRgb a = whole.pixel(x, y);
                const QRgb b = sliced.pixel(x, y);
                // Keeps the largest difference found in any one channel, so a single bad pixel
                // cannot be hidden by averaging.
                worst = std::max({ worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                    std::abs(qBlue(a) - qBlue(b)) });
            }
        }
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("a channel differs by %1").arg(worst)));
    }

    void slicedShadowMatchesTheWholeBlur_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<int>("blur");
        // The palette's shadow: header only (shorter than the sliced core),
        // with a list, and tall; smaller than the core both ways; one pixel
        // past the core; another radius and blur.
        QTest::newRow("header only") << QSize(580, 45) << qreal(12) << 22;
        QTest::newRow("with rows") << QSize(580, 262) << qreal(12) << 22;
        QTest::newRow("tall") << QSize(580, 426) << qreal(12) << 22;
        QTest::newRow("small") << QSize(40, 30) << qreal(12) << 22;
        QTest::newRow("core plus one") << QSize(68, 68) << qreal(12) << 22;
        QTest::newRow("other blur") << QSize(300, 200) << qreal(8.5) << 10;
    }

    void slicedShadowMatchesTheWholeBlur()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, radius);
        QFETCH(int, blur);
        // The canvas is 140 px larger than the body each way, leaving 70 px left and right, 60
        // above and 80 below. That holds the widest reach tested, 2 * 22 = 44 px.
        const QRect body(QPoint(70, 60), size);
        const auto canvas = [&body] {
            QImage image(body.size() + QSize(140, 140), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(240, 240, 236));
            return image;
        };
        QImage whole = canvas();
        {
            QPainter painter(&whole);
            // The shadow image extends 2 * blur beyond the body, so it starts that far up and to
            // the left: for blur 22 at (70 - 44, 60 - 44) = (26, 16).
            painter.drawImage(body.topLeft() - QPoint(2 * blur, 2 * blur), dsRoundedShadow(size, radius, 0.25, blur));
        }
        // Twice: the second paint comes from the cache.
        for (int round = 0; round < 2; ++round) {
            // Each round needs a clean canvas, since the shadow is translucent and a second coat
            // would darken the first.
            QImage sliced = canvas();
            {
                QPainter painter(&sliced);
                dsPaintRoundedShadow(&painter, body, radius, 0.25, blur);
            }
            // Exact equality is required here, unlike the outline test with its tolerance of two
            // levels.
            QCOMPARE(sliced, whole);
        }
        // What an opaque body hides may be left out, nothing else.
        const QRect hidden = body.adjusted(16, 4, -16, -20);
        QImage sliced = canvas();
        {
            QPainter painter(&sliced);
            dsPaintRoundedShadow(&painter, body, radius, 0.25, blur, hidden);
            painter.fillRect(hidden, Qt::white);
        }
        {
            QPainter painter(&whole);
            // The reference gets the same white area, so both images agree inside it and any
            // difference must lie outside. This changes the reference, so it has to come after the
            // two rounds above.
            painter.fillRect(hidden, Qt::white);
        }
        QCOMPARE(sliced, whole);
    }
};

QTEST_MAIN(TestDSPieces)
#include "tst_dspieces.moc"
