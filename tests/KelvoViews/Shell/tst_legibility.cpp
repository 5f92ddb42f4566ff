// Text and symbols drawn over a task view's photograph stay legible: the
// main window is rendered over every built-in image, light and dark, and the
// contrast of each heading, caption, toolbar symbol and the new-task bar's
// placeholder against the pixels behind it is measured from the pixels.

#include "ShellFixture.h"

#include "DesignSystem/NewTaskBar.h"
#include "DesignSystem/TaskBackground.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/Shell/AppScenes.h"
#include "KelvoViews/Shell/ContentView.h"
#include "KelvoViews/Shell/SidebarColumn.h"
#include "KelvoViews/Shell/MainWindow.h"
#include "KelvoViews/ViewKit/ToolbarIcon.h"
#include "KelvoViews/TaskViews/TaskBoardListView.h"
#include "KelvoState/TaskViews/TaskBoardModel.h"
#include "KelvoViews/TaskViews/WorkspaceBackground.h"
#include "KelvoState/Workspace/WorkspaceSelection.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/ViewBackground.h"

#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// WCAG relative luminance of an sRGB colour.
double luminance(QRgb pixel)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The window's content rendered three times: over its background (what the
// user sees), and with the background left out over black and over white.
// The last two tell, for every pixel, how much of it the content covers
// (alpha 1: nothing of the background shows through).
struct Renders
{
    QImage scene;
    QImage overBlack;
    QImage overWhite;

    double coverage(int x, int y) const
    {
        const QRgb black = overBlack.pixel(x, y);
        const QRgb white = overWhite.pixel(x, y);
        const int through = std::max({ qRed(white) - qRed(black), qGreen(white) - qGreen(black),
            qBlue(white) - qBlue(black) });
        return 1.0 - std::clamp(through, 0, 255) / 255.0;
    }
};

// The contrast of the text or symbol drawn in `region` against what lies
// right behind it. From the two renders without the background, every pixel
// tells how much the content covers it and in which colour. The ink is what
// is drawn in a text colour (dark in the light appearance, light in the dark
// one) and covers the pixel at least half: plates, cards, scrims and shadows
// are not ink but part of what lies behind. Its colour is that of the
// strokes' cores (the median of the most text-coloured half of the fully
// covered ink pixels). What lies behind is the ring of the scene 2 to 3 px from the ink
// (the pixel next to a stroke is its anti-aliased edge); the measure is the
// contrast against the ring's worst 2 % (a lone pixel of a busy picture is
// not what the eye reads the text against). nullopt when nothing is drawn
// there or nothing of the background shows through at all.
struct Measured
{
    double contrast = 0;
    QRect ink;
};

std::optional<Measured> measure(const Renders &renders, const QRect &region, bool dark)
{
    const QRect area = region.intersected(renders.scene.rect());
    if (area.isEmpty())
        return std::nullopt;
    const int w = area.width();
    const int h = area.height();
    std::vector<char> isInk(size_t(w) * size_t(h), 0);
    QList<std::pair<double, double>> cores; // (how text-coloured, luminance in the scene)
    QRect ink;
    double seeThrough = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QPoint p = area.topLeft() + QPoint(x, y);
            const double covered = renders.coverage(p.x(), p.y());
            seeThrough = std::max(seeThrough, 1 - covered);
            if (covered < 0.5)
                continue;
            // The content's own colour: over black it shows premultiplied.
            const QRgb black = renders.overBlack.pixel(p);
            const QRgb own = qRgb(std::min(255, int(qRed(black) / covered)),
                std::min(255, int(qGreen(black) / covered)), std::min(255, int(qBlue(black) / covered)));
            const double ownLuminance = luminance(own);
            const bool textColoured = dark ? ownLuminance > 0.12 : ownLuminance < 0.4;
            if (!textColoured)
                continue;
            isInk[size_t(y) * size_t(w) + size_t(x)] = 1;
            ink |= QRect(p, QSize(1, 1));
            if (covered > 0.99)
                cores.append({ dark ? ownLuminance : -ownLuminance, luminance(renders.scene.pixel(p)) });
        }
    }
    if (cores.isEmpty() || seeThrough < 0.03)
        return std::nullopt;
    std::sort(cores.begin(), cores.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    const double inkLuminance = cores[cores.size() / 4].second;
    const auto inkNear = [&](int x, int y, int distance) {
        for (int dy = -distance; dy <= distance; ++dy) {
            for (int dx = -distance; dx <= distance; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < w && ny < h && isInk[size_t(ny) * size_t(w) + size_t(nx)])
                    return true;
            }
        }
        return false;
    };
    QList<double> ring;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (isInk[size_t(y) * size_t(w) + size_t(x)] || inkNear(x, y, 1) || !inkNear(x, y, 3))
                continue;
            ring.append(contrast(inkLuminance, luminance(renders.scene.pixel(area.topLeft() + QPoint(x, y)))));
        }
    }
    if (ring.isEmpty())
        return std::nullopt;
    std::sort(ring.begin(), ring.end());
    return Measured { ring[ring.size() / 50], ink };
}

} // namespace

class TestLegibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> m_fixture;
    std::unique_ptr<AppScenes> m_scenes;

    WorkspaceState &workspace() const { return m_fixture->app->workspace(); }

    Renders render(ContentView *view)
    {
        auto *background = view->findChild<WorkspaceBackground *>();
        Renders renders;
        renders.scene = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        background->hide();
        for (auto [image, fill] : { std::pair { &renders.overBlack, Qt::black }, { &renders.overWhite, Qt::white } }) {
            *image = QImage(view->size(), QImage::Format_RGB32);
            image->fill(fill);
            view->render(image, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        background->show();
        return renders;
    }

    // What is drawn straight over the background, by name, with its region
    // in the view.
    QList<std::pair<QString, QRect>> elements(ContentView *view)
    {
        QList<std::pair<QString, QRect>> found;
        if (auto *list = view->findChild<TaskBoardListView *>()) {
            const auto *model = static_cast<const TaskBoardModel *>(list->model());
            const QRect viewport(list->viewport()->mapTo(view, QPoint()), list->viewport()->size());
            for (int row = 0; row < model->rowCount(); ++row) {
                using Kind = TaskBoardRow::Kind;
                const Kind kind = model->row(row).kind;
                static const QHash<Kind, QString> names { { Kind::title, u"title"_qs },
                    { Kind::dateLine, u"date line"_qs }, { Kind::sectionLabel, u"section label"_qs },
                    { Kind::emptyState, u"empty state"_qs }, { Kind::completedHeader, u"completed header"_qs } };
                if (!names.contains(kind))
                    continue;
                const QRect rect = list->visualRect(model->index(row)).translated(viewport.topLeft());
                found.append({ names[kind], rect.intersected(viewport) });
            }
        }
        // The toolbar's symbols over the picture (those over the sidebar
        // panel lie on the panel).
        const QRect sidebar(view->sidebarColumn()->mapTo(view, QPoint()), view->sidebarColumn()->size());
        for (ToolbarIcon *icon : view->findChildren<ToolbarIcon *>()) {
            const QRect rect(icon->mapTo(view, QPoint()), icon->size());
            if (icon->isVisible() && icon->isEnabled() && !rect.intersects(sidebar))
                found.append({ u"toolbar symbol "_qs + icon->accessibleName(), rect });
        }
        if (auto *bar = view->findChild<NewTaskBar *>()) {
            QLineEdit *field = bar->lineEdit();
            found.append({ u"new-task placeholder"_qs, QRect(field->mapTo(view, QPoint()), field->size()) });
        }
        return found;
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() { m_fixture = std::make_unique<ShellFixture>(); }

    void cleanup()
    {
        m_scenes.reset();
        m_fixture.reset();
    }

    void overEveryPhoto_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QDateTime>("now");
        // My Day's date line reads the day, so what lies behind its ink
        // changes with it: a day whose letters reach high near the line's
        // top, and the longest names.
        const std::pair<const char *, QDateTime> days[] {
            { "Thursday, December 17", QDateTime(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC) },
            { "Wednesday, September 23", QDateTime(QDate(2026, 9, 23), QTime(12, 0), Qt::UTC) },
        };
        for (const TaskBackground &background : TaskBackground::images()) {
            for (bool dark : { false, true }) {
                for (const auto &[day, now] : days) {
                    QTest::addRow("%s, %s, %s", qPrintable(background.id()), dark ? "dark" : "light", day)
                        << background.id() << dark << now;
                }
            }
        }
    }

    // Every text and symbol over the picture reaches 4.5:1 against the
    // pixels behind it, in My Day (title, date line, empty state) and in
    // Tasks (title, a task, the completed header, the new-task bar).
    void overEveryPhoto()
    {
        QFETCH(QString, image);
        QFETCH(bool, dark);
        QFETCH(QDateTime, now);
        KelvoMacApp::Environment environment = m_fixture->environment();
        environment.now = [now] { return now; };
        m_fixture->start(std::move(environment));
        ModelContext &context = m_fixture->app->context();
        m_fixture->app->settings().setTheme(dark ? ThemePreference::dark : ThemePreference::light);
        for (const QString &key : { u"today"_qs, u"inbox"_qs })
            context.insert(std::make_shared<ViewBackground>(key, image));
        context.insert(std::make_shared<TodoTask>(u"Water the plants"_qs));
        auto *done = context.insert(std::make_shared<TodoTask>(u"Pay rent"_qs));
        done->setIsCompleted(true);
        done->setCompletedAt(now);
        m_scenes = std::make_unique<AppScenes>(*m_fixture->app);
        m_scenes->showMainWindow();
        m_scenes->mainWindow()->resize(1180, 780);
        QVERIFY(QTest::qWaitForWindowExposed(m_scenes->mainWindow()));

        QStringList failures;
        int measured = 0;
        for (const TaskScope &scope : { TaskScope::today(), TaskScope::inbox() }) {
            workspace().setSelection(WorkspaceSelection::tasks(scope));
            auto *view = m_scenes->mainWindow()->findChild<ContentView *>();
            QVERIFY(view);
            QTRY_VERIFY(view->findChild<TaskBoardListView *>());
            auto *background = view->findChild<WorkspaceBackground *>();
            QTRY_VERIFY(background && background->resolved().background);
            QVERIFY(background->resolved().background->fill().isImage());
            QTest::qWait(50);
            const Renders renders = render(view);
            const QList<std::pair<QString, QRect>> parts = elements(view);
            QVERIFY(parts.size() >= 4);
            for (const auto &[name, region] : parts) {
                const std::optional<Measured> result = measure(renders, region, dark);
                if (!result)
                    continue;
                ++measured;
                if (result->contrast < 4.5)
                    failures << QStringLiteral("%1: %2 at %3:1").arg(int(scope.kind())).arg(name).arg(result->contrast, 0, 'f', 2);
            }
        }
        QVERIFY(measured >= 10);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"; ")));
    }
};

QTEST_MAIN(TestLegibility)
#include "tst_legibility.moc"
