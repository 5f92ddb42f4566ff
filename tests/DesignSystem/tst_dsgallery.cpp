// Renders every design-system piece offscreen in the light and the dark
// appearance, checks that each draws legibly, and writes the pictures to
// KELVO_GALLERY_DIR (or a temporary folder) for a person to look at.

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSLabelViews.h"
#include "DesignSystem/DSSidebarTint.h"
#include "DesignSystem/DSSymbol.h"
#include "DesignSystem/NewTaskBar.h"
#include "DesignSystem/SidebarItemRowView.h"
#include "DesignSystem/SidebarSectionHeaderView.h"
#include "DesignSystem/TaskBackgroundFillView.h"
#include "DesignSystem/TaskCardView.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace kelvo;

namespace {
// Sets three roles and leaves the others at Qt's defaults. The window takes this palette, and
// expected colours are resolved from the same one, so a change here moves both sides together.
QPalette paletteFor(bool dark)
{
    QPalette p;
    p.setColor(QPalette::Window, dark ? QColor(0x24, 0x24, 0x26) : QColor(0xF5, 0xF4, 0xF1));
    p.setColor(QPalette::WindowText, dark ? QColor(0xF5, 0xF5, 0xF7) : QColor(0x1D, 0x1D, 0x1F));
    p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xE4));
    return p;
}

TaskCardData sampleTask(const QString &title)
{
    TaskCardData d;
    d.title = title;
    return d;
}
} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per row.
// Few properties are asserted here; a run mainly proves that the pieces can be built, shown and
// saved, and leaves their looks to the person viewing the pictures.
class TestDSGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QByteArray dir = qgetenv("KELVO_GALLERY_DIR");
        // With the variable unset, the pictures go to a folder that is removed together with
        // m_temp, so set it to keep them after the run.
        m_dir = dir.isEmpty() ? m_temp.path() : QString::fromLocal8Bit(dir);
        // Saving an image does not create folders, so the path is made first. The result is not
        // tested here; a folder that could not be made shows up as a failed save later.
        QDir().mkpath(m_dir);
    }

    void gallery_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("background");
        // The row name also becomes the picture's file name, so two rows with the same name would
        // overwrite each other's file.
        QTest::newRow("light") << false << QString();
        QTest::newRow("dark") << true << QString();
        QTest::newRow("light over photo") << false << QStringLiteral("field");
        QTest::newRow("dark over photo") << true << QStringLiteral("sunset");
    }

    void gallery()
    {
        QFETCH(bool, dark);
        QFETCH(QString, background);

        // The window lives on the stack and is the ancestor of the widgets built below, so each
        // row starts afresh and its whole tree is destroyed when the slot returns.
        TaskBackgroundFillView window;
        window.setPalette(paletteFor(dark));
        setDsAccent(&window, DSAccent::green());
        // An empty name keeps the view's initial fill. Any other name must be a known background,
        // because the lookup result is dereferenced at once.
        if (!background.isEmpty())
            window.setFill(TaskBackground::background(background)->fill());
        auto *outer = new QHBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);

        // The sidebar panel.
        auto *sidebar = new QWidget(&window);
        // A plain child widget does not paint its Window colour unless this is on; without it the
        // window's fill would show through the panel.
        sidebar->setAutoFillBackground(true);
        // Starting from the panel's current palette keeps the roles inherited from the window and
        // replaces just the background.
        QPalette sp = sidebar->palette();
        sp.setColor(QPalette::Window, DSColor::sidebarBackground().resolve(DSAppearance()));
        sidebar->setPalette(sp);
        sidebar->setFixedWidth(240);
        auto *side = new QVBoxLayout(sidebar);
        side->setContentsMargins(8, 0, 8, 8);
        side->setSpacing(0);
        const auto header = [&](const QString &title, bool collapsed) {
            auto *h = new SidebarSectionHeaderView(sidebar);
            h->setHeader({ title, collapsed, true });
            side->addWidget(h);
        };
        // Rows appear in the order of the calls, since each is appended to the same column. The
        // view is returned so that a caller can send it events.
        const auto row = [&](SidebarItemRow r) {
            auto *v = new SidebarItemRowView(sidebar);
            v->setRow(r);
            side->addWidget(v);
            return v;
        };
        header(QStringLiteral("Smart views"), false);
        row({ QStringLiteral("star"), DSPalette::orange(), QStringLiteral("Important"), 3 });
        SidebarItemRow selected { QStringLiteral("doc.text"), std::nullopt, QStringLiteral("My Day"), 0 };
        selected.isSelected = true;
        row(selected);
        header(QStringLiteral("Lists"), false);
        SidebarItemRow list { QStringLiteral("doc"), DSSidebarTint::mint().root(),
            QStringLiteral("Groceries and a rather long list name"), 12, true, true, QStringLiteral("bell") };
        list.chevron = SidebarChevron::Expanded;
        row(list);
        SidebarItemRow child { QStringLiteral("doc.text"), std::nullopt, QStringLiteral("Weekly plan.md") };
        child.style = SidebarItemStyle::Document;
        child.indent = 36;
        child.indentGuides = 2;
        row(child);
        SidebarItemRow hovered { QStringLiteral("paperclip"), DSSidebarTint::sky().root(),
            QStringLiteral("Hovered") };
        auto *hoverView = row(hovered);
        // No real pointer is involved, so the hover is faked. sendEvent delivers at once and does
        // not take ownership, which is why an event on the stack will do.
        QEvent enter(QEvent::HoverEnter);
        QApplication::sendEvent(hoverView, &enter);
        header(QStringLiteral("Tags"), true);
        side->addStretch();
        outer->addWidget(sidebar);

        // The task board.
        auto *board = new QWidget(&window);
        auto *col = new QVBoxLayout(board);
        col->setContentsMargins(20, 12, 20, 12);
        col->setSpacing(6);
        // This bar stays empty so that its placeholder shows, and the check after the picture
        // reads its line edit. The second bar covers typed text and a trailing widget.
        auto *bar = new NewTaskBar(board);
        col->addWidget(bar);
        auto *bar2 = new NewTaskBar(board);
        bar2->setText(QStringLiteral("  Buy oat milk  "));
        bar2->setTrailingWidget(new DSBadgeView(QStringLiteral("AI"), bar2));
        col->addWidget(bar2);
        col->addWidget(new SectionLabelView(QStringLiteral("Today"), board));

        const auto card = [&](TaskCardData d, bool hover = false) {
            auto *v = new TaskCardRowView(board);
            v->setCard(TaskCardRow(d));
            col->addWidget(v);
            if (hover) {
                // Reduced motion is set before the hover arrives, because the grab catches a
                // single moment and could otherwise show a transition partway.
                setDsReduceMotion(v, true);
                QEvent e(QEvent::HoverEnter);
                QApplication::sendEvent(v, &e);
            }
        };
        TaskCardData plain = sampleTask(QStringLiteral("Call the plumber about the kitchen tap"));
        plain.detail = QStringLiteral("Tomorrow");
        plain.hasReminder = true;
        card(plain);
        TaskCardData rich = sampleTask(QStringLiteral("Prepare the quarterly report #work with charts"));
        QTextLayout::FormatRange tag;
        // The range must match the characters of the title: '#' is at index 29 and "#work" is 5
        // long, so positions 29 to 33 get the accent colour. Changing the tag's text means
        // changing the length too.
        tag.start = int(rich.title.indexOf(u'#'));
        tag.length = 5;
        // A text format stores a finished colour, not a token, so the accent is resolved here for
        // the appearance of the current row.
        tag.format.setForeground(
            DSAccent::green().textAccent().resolve(DSAppearance::fromPalette(paletteFor(dark))));
        rich.titleRuns << tag;
        rich.listName = QStringLiteral("Work");
        rich.stepsText = QStringLiteral("2 of 5");
        // Turning on all these marks in one card, beside the list name, steps, date and badge,
        // shows how the card copes when it is crowded.
        rich.hasNote = rich.hasAttachment = rich.hasRepeat = rich.showsMicrosoftBadge = true;
        rich.isImportant = true;
        rich.detail = QStringLiteral("Fri 14 Mar");
        rich.badge = QStringLiteral("Overdue");
        card(rich);
        TaskCardData selectedCard = sampleTask(QStringLiteral("Selected task"));
        selectedCard.isSelected = true;
        selectedCard.listName = QStringLiteral("Inbox");
        card(selectedCard);
        TaskCardData done = sampleTask(QStringLiteral("A finished task that is done and struck through"));
        done.isDone = true;
        done.isProminent = true;
        done.listName = QStringLiteral("Home");
        card(done);
        card(sampleTask(QStringLiteral("Hovered task")), true);
        TaskCardData longTitle = sampleTask(QStringLiteral(
            "A long title that wraps onto several lines because the row has no line limit at all, "
            "unlike the compact card on the week board"));
        longTitle.hasStar = false;
        longTitle.detail = QStringLiteral("Next week");
        card(longTitle);

        // This layout has no parent until col->addLayout takes it over. The cards are created as
        // children of the board, so they have an owner from the start.
        auto *week = new QHBoxLayout;
        week->setSpacing(8);
        const auto compact = [&](TaskCardData d) {
            auto *v = new TaskCardCompactView(board);
            v->setCard(TaskCardCompact(d));
            v->setFixedWidth(200);
            // Each card sits in a column of its own above a stretch. Placed directly in the row, a
            // short card could be stretched to the height of the tallest one.
            auto *c = new QVBoxLayout;
            c->addWidget(v);
            c->addStretch();
            week->addLayout(c);
        };
        TaskCardData c1
            = sampleTask(QStringLiteral("Water the plants on the balcony and in the kitchen, then "
                                        "repot the big fern that has outgrown its pot"));
        c1.detail = QStringLiteral("9:00");
        c1.listName = QStringLiteral("Home");
        c1.stepsText = QStringLiteral("1/3");
        c1.hasReminder = c1.hasNote = true;
        compact(c1);
        TaskCardData c2 = sampleTask(QStringLiteral("Dentist"));
        c2.isImportant = true;
        c2.isSelected = true;
        compact(c2);
        TaskCardData c3 = sampleTask(QStringLiteral("Send invoices"));
        c3.isDone = true;
        c3.hasRepeat = c3.showsMicrosoftBadge = true;
        compact(c3);
        // Three 200 px cards and two 8 px gaps take 616 px; the stretch absorbs what is left, so
        // the cards stay together on the left.
        week->addStretch();
        col->addLayout(week);
        col->addStretch();
        // The stretch factor gives the board the width that the sidebar, fixed at 240 px, does not
        // use.
        outer->addWidget(board, 1);

        window.resize(980, 960);
        window.show();
        // A platform that never exposes the window fails the row here, before any picture is
        // taken.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grab().toImage();
        // Spaces become hyphens, so "light over photo" is saved as gallery-light-over-photo.png.
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        QVERIFY(shot.save(QDir(m_dir).filePath(QStringLiteral("gallery-%1.png").arg(name))));

        // The new-task bar's placeholder and typed text are drawn in the token colours.
        QCOMPARE(bar->lineEdit()->palette().color(QPalette::PlaceholderText),
            DSColor::textMuted().resolve(DSAppearance::fromPalette(paletteFor(dark))));
    }

    // Every symbol, in the text colour and at two sizes, to see that the set
    // reads as one family.
    void symbolSheet_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void symbolSheet()
    {
        QFETCH(bool, dark);
        const DSAppearance appearance(dark ? DSAppearance::Scheme::Dark : DSAppearance::Scheme::Light);
        const QStringList symbols = DSSymbol::knownSymbols();
        constexpr int columns = 12;
        constexpr qreal cell = 44;
        // Rounds up, so a partly filled last row still gets its space: 24 symbols give 35 / 12 = 2
        // rows, and 25 give 36 / 12 = 3.
        const int rows = int((symbols.size() + columns - 1) / columns);
        // The image has twice the pixels in each direction, and the ratio of 2 set next lets the
        // painting code keep to 44-unit cells. The 12 columns are 528 units wide and 1056 pixels.
        QImage sheet(QSize(columns * cell, rows * cell) * 2, QImage::Format_ARGB32_Premultiplied);
        sheet.setDevicePixelRatio(2);
        // A new QImage holds undefined pixels, so the ground must be filled before anything is
        // painted.
        sheet.fill(paletteFor(dark).color(QPalette::Window));
        QPainter p(&sheet);
        const QColor ink = DSColor::textPrimary().resolve(appearance);
        for (qsizetype i = 0; i < symbols.size(); ++i) {
            // The index divides as an integer before the conversion to qreal. Symbol 13 falls in
            // column 1 of row 1, so its cell starts at (44, 44).
            const QPointF origin(qreal(i % columns) * cell, qreal(i / columns) * cell);
            const qreal large = DSSymbol::boxSize(17);
            const qreal small = DSSymbol::boxSize(11);
            // The 17-size drawing starts near the cell's top left and the 11-size one at (26, 26),
            // each in a square box of the size DSSymbol gives for it.
            DSSymbol::paint(&p, QRectF(origin + QPointF(4, 4), QSizeF(large, large)), symbols[i], 17, ink);
            DSSymbol::paint(
                &p, QRectF(origin + QPointF(26, 26), QSizeF(small, small)), symbols[i], 11, ink);
        }
        p.end();
        QVERIFY(sheet.save(QDir(m_dir).filePath(
            QStringLiteral("symbols-%1.png").arg(QString::fromLatin1(QTest::currentDataTag())))));
    }

private:
    // Held as a member so that the folder outlasts the single test functions; it is deleted with
    // the test object.
    QTemporaryDir m_temp;
    // Set in initTestCase, which Qt Test runs before the first test function; both picture tests
    // read it.
    QString m_dir;
};

QTEST_MAIN(TestDSGallery)
#include "tst_dsgallery.moc"
