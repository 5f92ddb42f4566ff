#include "KelvoViews/Sidebar/SidebarPanelShadow.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QTest>
#include <QWidget>

using namespace kelvo;

namespace {

const QColor shadowColor(0, 0, 0, 46);
constexpr qreal blur = 18;
const QPointF offset(0, 4);

void paintPanel(QPainter *painter, const QRectF &rect)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(70, 70, 80), 1));
    painter->setBrush(QColor(30, 30, 34));
    painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// A panel with a coloured square in it, painting the panel itself or
// leaving it to its effect.
class Panel final : public QWidget
{
public:
    Panel(bool paintsPanel, QWidget *parent)
        : QWidget(parent)
        , m_paintsPanel(paintsPanel)
    {
        auto *inner = new QWidget(this);
        inner->setGeometry(20, 30, 40, 20);
        inner->setAutoFillBackground(true);
        QPalette colors = inner->palette();
        colors.setColor(QPalette::Window, QColor(200, 60, 60));
        inner->setPalette(colors);
    }

    QWidget *inner() const { return findChild<QWidget *>(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_paintsPanel)
            return;
        QPainter painter(this);
        paintPanel(&painter, QRectF(rect()));
    }

private:
    bool m_paintsPanel;
};

// A light backdrop with the panel in it, 40 px from its edges.
std::unique_ptr<QWidget> backdrop(QGraphicsEffect *effect, bool paintsPanel, Panel **made)
{
    auto window = std::make_unique<QWidget>();
    window->resize(240, 300);
    window->setAutoFillBackground(true);
    QPalette colors = window->palette();
    colors.setColor(QPalette::Window, QColor(240, 238, 232));
    window->setPalette(colors);
    auto *panel = new Panel(paintsPanel, window.get());
    panel->setGeometry(40, 40, 160, 220);
    panel->setGraphicsEffect(effect);
    *made = panel;
    return window;
}

int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)) });
        }
    }
    return largest;
}

} // namespace

class TestSidebarPanelShadow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The panel and its shadow look as with Qt's drop shadow effect (up to
    // rounding on the panel's soft edge), at short sizes and at the heights
    // of a window's sidebar, even and odd; an opaque shadow shows every step
    // of the blur.
    void looksLikeTheDropShadow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("color");
        const QColor opaque(0, 0, 0);
        QTest::newRow("short") << QSize(160, 220) << shadowColor;
        QTest::newRow("shorter") << QSize(120, 180) << shadowColor;
        QTest::newRow("tall") << QSize(160, 700) << shadowColor;
        QTest::newRow("tall, odd") << QSize(161, 701) << shadowColor;
        QTest::newRow("taller") << QSize(120, 1100) << shadowColor;
        QTest::newRow("short, opaque shadow") << QSize(160, 220) << opaque;
        QTest::newRow("tall, opaque shadow") << QSize(160, 700) << opaque;
        QTest::newRow("tall, odd, opaque shadow") << QSize(161, 701) << opaque;
    }

    void looksLikeTheDropShadow()
    {
        QFETCH(QSize, size);
        QFETCH(QColor, color);
        auto *qtShadow = new QGraphicsDropShadowEffect;
        qtShadow->setColor(color);
        qtShadow->setBlurRadius(blur);
        qtShadow->setOffset(offset);
        Panel *reference = nullptr;
        auto expected = backdrop(qtShadow, true, &reference);
        Panel *panel = nullptr;
        auto actual = backdrop(new SidebarPanelShadow(color, blur, offset, paintPanel), false, &panel);
        QCOMPARE(panel->graphicsEffect()->boundingRectFor(QRectF(panel->rect())),
            qtShadow->boundingRectFor(QRectF(reference->rect())));
        for (QWidget *window : { expected.get(), actual.get() })
            window->resize(size + QSize(80, 80));
        reference->resize(size);
        panel->resize(size);
        const QImage want = expected->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage got = actual->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(got.size(), want.size());
        QVERIFY(largestDifference(got, want) <= 1);
        // The shadow is there: below the panel, darker than the backdrop.
        QVERIFY(qGray(got.pixel(40 + size.width() / 2, 40 + size.height() + 6)) < qGray(got.pixel(2, 2)));
    }

    // A repaint inside the panel draws the kept panel and shadow; only a new
    // size paints the panel again.
    void panelPaintedOncePerSize()
    {
        int painted = 0;
        const auto counting = [&painted](QPainter *painter, const QRectF &rect) {
            ++painted;
            paintPanel(painter, rect);
        };
        Panel *panel = nullptr;
        auto window = backdrop(new SidebarPanelShadow(shadowColor, blur, offset, counting), false, &panel);
        window->grab();
        QCOMPARE(painted, 1);
        panel->inner()->update();
        window->grab();
        window->grab();
        QCOMPARE(painted, 1);
        panel->resize(150, 200);
        window->grab();
        QCOMPARE(painted, 2);
    }
};

QTEST_MAIN(TestSidebarPanelShadow)
#include "tst_sidebarpanelshadow.moc"
