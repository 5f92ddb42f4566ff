/*
 * Pins down the built-in task backgrounds and how a fill is painted. Lookup turns an optional id
 * into a background or nothing, and the fill of that background then goes either to static paint
 * helpers or into a view. The helpers are checked first as plain geometry, then by reading pixels
 * from off-screen images. Apart from the built-in lists, the tests share no state and can run
 * singly.
 */
#include "DesignSystem/DSColor.h"
#include "DesignSystem/TaskBackground.h"
#include "DesignSystem/TaskBackgroundFillView.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

using namespace kelvo;

// Qt Test runs the private slots in turn and calls a slot ending in _data first, to supply rows
// for its namesake.
class TestTaskBackground : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lookup_data()
    {
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<QString>("expected"); // empty: nothing
        QTest::newRow("stone") << std::optional<QString>(QStringLiteral("stone")) << "stone";
        QTest::newRow("city") << std::optional<QString>(QStringLiteral("city")) << "city";
        // A retired id still resolves, but to its successor, so the id that comes back differs
        // from the one asked for.
        QTest::newRow("retired mountains") << std::optional<QString>(QStringLiteral("mountains")) << "winter";
        QTest::newRow("retired meadow") << std::optional<QString>(QStringLiteral("meadow")) << "field";
        // The built-in id is "sage", so this row shows that lookup is case-sensitive.
        QTest::newRow("capitalised") << std::optional<QString>(QStringLiteral("Sage")) << "";
        QTest::newRow("empty") << std::optional<QString>(QString()) << "";
        QTest::newRow("unknown") << std::optional<QString>(QStringLiteral("desert")) << "";
        QTest::newRow("own photo") << std::optional<QString>(QStringLiteral("photo:me.jpg")) << "";
        QTest::newRow("no id") << std::optional<QString>() << "";
    }

    void lookup()
    {
        QFETCH(std::optional<QString>, id);
        QFETCH(QString, expected);
        const auto background = TaskBackground::background(id);
        // No background is mapped to a null QString, which compares equal to the empty text in the
        // expected column.
        QCOMPARE(background ? background->id() : QString(), expected);
    }

    void builtIns()
    {
        QCOMPARE(TaskBackground::colors().size(), 6);
        QCOMPARE(TaskBackground::images().size(), 10);
        const TaskBackground stone = *TaskBackground::background(QStringLiteral("stone"));
        QVERIFY(stone.fill().isColor());
        QCOMPARE(
            stone.fill().colorValue().resolve(DSAppearance(DSAppearance::Scheme::Dark)), dsHex(0x282723));
        QCOMPARE(stone.swatch(), dsHex(0xD9D6CC));
        const TaskBackground city = *TaskBackground::background(QStringLiteral("city"));
        QCOMPARE(city.fill().imageName(), QStringLiteral("task-background-city"));
        // A photograph has no swatch colour of its own: its swatch is fully transparent.
        QCOMPARE(city.swatch().alpha(), 0);
        QCOMPARE(city.name(), QStringLiteral("City"));
        // A retired id must not also be a live one, or it would be unclear which background a
        // stored id means.
        for (const QString &retired : TaskBackground::retiredIDs().keys()) {
            for (const auto *list : { &TaskBackground::colors(), &TaskBackground::images() }) {
                for (const TaskBackground &b : *list)
                    QVERIFY(b.id() != retired);
            }
        }
    }

    void equalityNeedsAllFour()
    {
        const TaskBackground sage = TaskBackground::colors().first();
        QVERIFY(sage == *TaskBackground::background(QStringLiteral("sage")));
        // The id stays the same while the name, the swatch and the fill are changed in turn. The
        // literal "Sage" must match the built-in name, or the name would cause the later
        // inequalities.
        QVERIFY(!(sage == TaskBackground(sage.id(), QStringLiteral("Other"), sage.fill(), sage.swatch())));
        QVERIFY(!(sage == TaskBackground(sage.id(), QStringLiteral("Sage"), sage.fill(), QColor(Qt::red))));
        QVERIFY(!(sage
            == TaskBackground(sage.id(), QStringLiteral("Sage"),
                TaskBackground::Fill::image(QStringLiteral("task-background-sage")), sage.swatch())));
    }

    void coverCropsNeverLetterboxes_data()
    {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QSizeF>("frame");
        QTest::addColumn<QRectF>("expected");
        // The larger scale wins: max(300/2400, 300/1500) is 0.2, so the frame shows 1500 x 1500 of
        // the image, and centring leaves (2400 - 1500) / 2 = 450 on the left.
        QTest::newRow("wide image, square frame")
            << QSizeF(2400, 1500) << QSizeF(300, 300) << QRectF(450, 0, 1500, 1500);
        QTest::newRow("wide image, tall frame")
            << QSizeF(2400, 1500) << QSizeF(100, 400) << QRectF(1012.5, 0, 375, 1500);
        // Here the width decides: the scale is 0.5, the visible height 300 / 0.5 = 600, and 450 is
        // cropped above and below.
        QTest::newRow("wide image, wider frame")
            << QSizeF(2400, 1500) << QSizeF(1200, 300) << QRectF(0, 450, 2400, 600);
        QTest::newRow("same ratio") << QSizeF(2400, 1500) << QSizeF(800, 500) << QRectF(0, 0, 2400, 1500);
    }

    void coverCropsNeverLetterboxes()
    {
        QFETCH(QSizeF, image);
        QFETCH(QSizeF, frame);
        QFETCH(QRectF, expected);
        QCOMPARE(TaskBackgroundFillView::coverSourceRect(image, frame), expected);
    }

    // Every photograph ships in the resources and fills its frame; the dark
    // appearance lays black at 0.5 over it.
    void photographsFillAndDim()
    {
        for (const TaskBackground &b : TaskBackground::images()) {
            const QImage cover = TaskBackgroundFillView::coverImage(b.fill().imageName(), QSize(90, 160));
            QVERIFY2(!cover.isNull(), qPrintable(b.id()));
            QCOMPARE(cover.size(), QSize(90, 160));
        }
        const TaskBackground::Fill night = TaskBackground::background(QStringLiteral("lake"))->fill();
        QImage lightImage(40, 40, QImage::Format_ARGB32_Premultiplied);
        QImage darkImage = lightImage;
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter p(&lightImage);
            TaskBackgroundFillView::paintFill(&p, lightImage.rect(), night, DSAppearance());
        }
        {
            QPainter p(&darkImage);
            TaskBackgroundFillView::paintFill(
                &p, darkImage.rect(), night, DSAppearance(DSAppearance::Scheme::Dark));
        }
        const QColor l = lightImage.pixelColor(20, 20);
        const QColor d = darkImage.pixelColor(20, 20);
        QCOMPARE(l.alpha(), 255);
        // Black at 0.5 halves each channel, so 201 becomes 100 or 101; the margin of 2 absorbs
        // rounding.
        QVERIFY(qAbs(d.red() - l.red() / 2) <= 2);
        QVERIFY(qAbs(d.blue() - l.blue() / 2) <= 2);
    }

    void viewWithoutFillShowsWindowBackground()
    {
        TaskBackgroundFillView view;
        view.resize(20, 20);
        QPalette dark;
        dark.setColor(QPalette::Window, Qt::black);
        dark.setColor(QPalette::WindowText, Qt::white);
        view.setPalette(dark);
        // The result is not the palette's own black: a dark palette selects the colour but does
        // not supply it. grab() renders the view without showing it.
        QCOMPARE(view.grab().toImage().pixelColor(5, 5), dsHex(0x1F1F21));
        view.setFill(TaskBackground::background(QStringLiteral("clay"))->fill());
        QCOMPARE(view.grab().toImage().pixelColor(5, 5), dsHex(0x2E241D));
    }
};

// The view needs the application object made here, and the moc include is needed because the
// Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(TestTaskBackground)
#include "tst_taskbackground.moc"
