/*
 * Tests the task card from plain geometry up to live widgets. Card data goes into a row or a
 * compact card, whose layout for a given width yields the rectangles, texts and symbols that
 * painting, hit testing and tooltips work from. The first tests check such layouts and colours
 * without a widget; the later ones put the same cards into views and a list delegate and send them
 * real events. A layout belongs to one card and one width, so the tests take a new one whenever
 * either changes.
 */
#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSPaintedButton.h"
#include "DesignSystem/TaskCardCompact.h"
#include "DesignSystem/TaskCardDelegate.h"
#include "DesignSystem/TaskCardRow.h"
#include "DesignSystem/TaskCardView.h"

#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

using namespace kelvo;

namespace {
const DSAppearance light;
const DSAppearance dark(DSAppearance::Scheme::Dark);

using Roles = QList<TaskCard::Role>;

// Reduces laid-out items to their roles, keeping the order, so that a whole group can be compared
// with one list.
QList<TaskCard::Role> roles(const QList<TaskCard::Item> &items)
{
    QList<TaskCard::Role> out;
    for (const TaskCard::Item &item : items)
        out << item.role;
    return out;
}

// Sets what each kind of meta and trailing item needs in order to appear. The star, done, selected
// and important flags keep their defaults, and tests that depend on those set them on their own
// copy.
TaskCardData everything()
{
    TaskCardData d;
    d.title = QStringLiteral("Pay rent");
    d.detail = QStringLiteral("Today");
    d.badge = QStringLiteral("Late");
    d.hasReminder = true;
    d.listName = QStringLiteral("Home");
    d.stepsText = QStringLiteral("1 of 2");
    d.hasNote = d.hasAttachment = d.hasRepeat = d.showsMicrosoftBadge = true;
    return d;
}

// Returns the card through its base class, so one test body can run against both styles. The
// caller owns the result.
std::unique_ptr<TaskCard> make(bool compact, TaskCardData data)
{
    if (compact)
        return std::make_unique<TaskCardCompact>(std::move(data));
    return std::make_unique<TaskCardRow>(std::move(data));
}

// Long enough to need more than three lines at the widths used below, and to be cut into prefixes
// of up to 80 characters.
const QString longTitle
    = QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen "
                     "fourteen fifteen sixteen seventeen eighteen nineteen twenty twenty-one");
} // namespace

// The fixture has no members, so nothing carries over from one slot to the next. Slots that need
// real events or window geometry show a widget and wait until it is exposed.
class TestTaskCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void surface_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("done");
        QTest::addColumn<qreal>("opacity"); // of the card colour; < 0 means the accent tint
        QTest::newRow("plain") << false << false << false << 0.86;
        QTest::newRow("hovered") << false << true << false << 1.0;
        QTest::newRow("done") << false << false << true << 0.55;
        // Hover does not lift a done card to 1.0; it keeps its 0.55.
        QTest::newRow("hovered done stays") << false << true << true << 0.55;
        QTest::newRow("selected") << true << false << false << -1.0;
        QTest::newRow("selected hovered") << true << true << false << -1.0;
        // Selection outranks done: the accent tint replaces the faded card colour.
        QTest::newRow("selected done") << true << false << true << -1.0;
    }

    void surface()
    {
        QFETCH(bool, selected);
        QFETCH(bool, hovered);
        QFETCH(bool, done);
        QFETCH(qreal, opacity);
        for (const bool compact : { false, true }) {
            TaskCardData d;
            d.isSelected = selected;
            d.isDone = done;
            auto card = make(compact, d);
            // Sets the end states of the fade directly, as no view is there to animate it.
            card->hoverProgress = hovered ? 1 : 0;
            for (const DSAppearance &a : { light, dark }) {
                const QColor fill = card->fillColor(a, DSAccent::blue());
                // The negative opacity marks the selected rows, where fill and border come from
                // the accent and the border is 1.0 wide instead of 0.5.
                if (opacity < 0) {
                    QCOMPARE(fill, DSAccent::blue().tint().resolve(a));
                    QCOMPARE(
                        card->borderColor(a, DSAccent::blue()), DSAccent::blue().tintBorder().resolve(a));
                    QCOMPARE(card->borderWidth(), 1.0);
                } else {
                    QCOMPARE(fill, dsOpacity(DSColor::cardBackground().resolve(a), opacity));
                    QCOMPARE(card->borderColor(a, DSAccent::blue()), DSColor::cardBorder().resolve(a));
                    QCOMPARE(card->borderWidth(), 0.5);
                }
            }
        }
    }

    void hoverFadesBetweenOpacities()
    {
        TaskCardRow card;
        card.hoverProgress = 0.5;
        // Halfway between the plain 0.86 and the hovered 1.0: 0.86 + 0.5 * 0.14 = 0.93.
        QCOMPARE(card.fillOpacity(), 0.93);
    }

    void metaItems_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<TaskCardData>("data");
        QTest::addColumn<Roles>("meta");
        QTest::addColumn<Roles>("trailing");
        using R = TaskCard::Role;
        // The row splits its items: badge, reminder and detail go to the trailing group, the rest
        // to the meta line.
        QTest::newRow("row, everything")
            << false << everything()
            << Roles { R::Steps, R::ListName, R::Note, R::Attachment, R::Repeat, R::Microsoft }
            << Roles { R::Badge, R::Reminder, R::Detail };
        // The compact card has no trailing group. Detail and reminder move into its meta line, in
        // a different order from the row's, and the badge is not shown.
        QTest::newRow("compact, everything") << true << everything()
                                             << Roles { R::Detail, R::ListName, R::Steps, R::Reminder,
                                                    R::Note, R::Attachment, R::Repeat, R::Microsoft }
                                             << Roles {};
        TaskCardData detailOnly;
        detailOnly.detail = QStringLiteral("Mon");
        QTest::newRow("row, detail only") << false << detailOnly << Roles {} << Roles { R::Detail };
        QTest::newRow("compact, detail only") << true << detailOnly << Roles { R::Detail } << Roles {};
        TaskCardData reminderOnly;
        reminderOnly.hasReminder = true;
        QTest::newRow("row, reminder only") << false << reminderOnly << Roles {} << Roles { R::Reminder };
        QTest::newRow("compact, reminder only") << true << reminderOnly << Roles { R::Reminder } << Roles {};
        TaskCardData emptyList;
        // Assigning a null string still gives the optional a value, so the card sees a list name
        // that is present but empty, unlike one that was never set.
        emptyList.listName = QString();
        QTest::newRow("row, an empty list name counts")
            << false << emptyList << Roles { R::ListName } << Roles {};
        QTest::newRow("compact, nothing") << true << TaskCardData {} << Roles {} << Roles {};
    }

    void metaItems()
    {
        QFETCH(bool, compact);
        QFETCH(TaskCardData, data);
        QFETCH(Roles, meta);
        QFETCH(Roles, trailing);
        const auto card = make(compact, data);
        // Wide enough that nothing is dropped; narrow cards leave items out, which would upset the
        // comparison of roles.
        const TaskCard::Layout l = card->layout(600);
        QCOMPARE(roles(l.meta), meta);
        QCOMPARE(roles(l.trailing), trailing);
        // Items lie left to right in their order, inside the card.
        for (const auto *items : { &l.meta, &l.trailing }) {
            for (qsizetype i = 1; i < items->size(); ++i)
                QVERIFY(items->at(i).rect.left() > items->at(i - 1).rect.right());
            for (const TaskCard::Item &item : *items) {
                QVERIFY(item.rect.left() >= 0 && item.rect.right() <= l.size.width());
                QVERIFY(item.rect.top() >= 0 && item.rect.bottom() <= l.size.height());
            }
        }
    }

    void noMetaLineMakesTheCardTheTitleRow()
    {
        TaskCardData d;
        d.title = QStringLiteral("Short");
        // Built before the list name is set, so this card has nothing to show in a meta line.
        const TaskCardCompact bare(d);
        d.listName = QStringLiteral("Home");
        const TaskCardCompact withMeta(d);
        QVERIFY(withMeta.heightForWidth(240) > bare.heightForWidth(240));
        const TaskCard::Layout l = bare.layout(240);
        // Without a meta line the height is the tallest of toggle, title and star plus 7 above and
        // below; a tallest part of 20 would give 34.
        QCOMPARE(
            l.size.height(), 7 + std::max({ l.toggle.height(), l.title.height(), l.star->height() }) + 7);
    }

    void accessibilityTexts()
    {
        const TaskCardRow row(everything());
        const TaskCard::Layout l = row.layout(700);
        QStringList labels;
        QStringList tips;
        for (const TaskCard::Item &item : l.meta) {
            labels << item.accessibleLabel;
            tips << item.toolTip;
        }
        // The labels follow the row's meta order. Texts are spoken as they stand, while symbols
        // need words of their own because they have no text.
        QCOMPARE(labels,
            QStringList({ "1 of 2", "Home", "Has a linked note", "Has an attachment", "Repeats",
                "Synced from Microsoft To Do" }));
        QCOMPARE(tips, QStringList({ "", "", "", "", "", "Synced from Microsoft To Do" }));
        // Index 1 is the reminder, as the trailing group runs badge, reminder, detail.
        QCOMPARE(l.trailing[1].accessibleLabel, QStringLiteral("Reminder set"));
        const TaskCard::Item &ms = l.meta.last();
        QCOMPARE(row.toolTipAt(l, ms.rect.center()), QStringLiteral("Synced from Microsoft To Do"));
        // Index 2 is the note symbol, which has a spoken label but no tooltip, so hovering it must
        // give an empty text rather than the label.
        QVERIFY(row.toolTipAt(l, l.meta[2].rect.center()).isEmpty());

        // The compact card's Microsoft symbol has a label but no tooltip.
        const TaskCardCompact compact(everything());
        QVERIFY(compact.layout(300).meta.last().toolTip.isEmpty());
        QCOMPARE(
            compact.layout(300).meta.last().accessibleLabel, QStringLiteral("Synced from Microsoft To Do"));
    }

    void buttons_data()
    {
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("important");
        QTest::addColumn<QStringList>("expected"); // toggle symbol, label, value, star symbol, label
        QTest::newRow("open") << false << false
                              << QStringList { "circle", "Mark as complete", "Not completed", "star",
                                     "Mark as important" };
        QTest::newRow("done, important") << true << true
                                         << QStringList { "checkmark.circle", "Mark as not complete",
                                                "Completed", "star.fill", "Remove importance" };
    }

    void buttons()
    {
        QFETCH(bool, done);
        QFETCH(bool, important);
        QFETCH(QStringList, expected);
        TaskCardData d;
        d.isDone = done;
        d.isImportant = important;
        const TaskCardRow card(d);
        // The extra parentheses keep the commas in the braces from being read as separate macro
        // arguments.
        QCOMPARE((QStringList { card.toggleSymbol(), card.toggleAccessibleLabel(),
                     card.toggleAccessibleValue(), card.starSymbol(), card.starAccessibleLabel() }),
            expected);
    }

    void star()
    {
        TaskCardData d = everything();
        d.hasStar = false;
        const TaskCardRow without(d);
        const TaskCard::Layout l = without.layout(600);
        QVERIFY(!l.star);
        // No room is kept for it: the trailing group ends at the padding.
        QCOMPARE(l.trailing.last().rect.right(), 600.0 - 12);
        // The point at x 590 lies in the trailing padding, right of 588 where the trailing group
        // ends, so no button may claim it.
        QCOMPARE(without.hitTest(l, QPointF(590, l.size.height() / 2)), TaskCard::Hit::None);

        d.hasStar = true;
        const TaskCardRow with(d);
        const TaskCard::Layout lw = with.layout(600);
        QVERIFY(lw.star);
        QCOMPARE(lw.star->right(), 600.0 - 12);
        QCOMPARE(with.hitTest(lw, lw.star->center()), TaskCard::Hit::Star);
        QCOMPARE(with.hitTest(lw, lw.toggle.center()), TaskCard::Hit::Toggle);
        // The title is not a button: a hit there reports nothing, which leaves the click free to
        // select the card in a list.
        QCOMPARE(with.hitTest(lw, lw.title.center()), TaskCard::Hit::None);

        // The compact card always has its star, at the trailing edge.
        d.hasStar = false;
        const TaskCardCompact compact(d);
        const TaskCard::Layout lc = compact.layout(220);
        QVERIFY(lc.star);
        QCOMPARE(lc.star->right(), 220.0 - 9);
    }

    void titleLines()
    {
        TaskCardData d;
        d.title = longTitle;
        const TaskCard::Layout row = TaskCardRow(d).layout(260);
        // The row card does not cap its title at three lines; it grows in height until the whole
        // title is shown.
        QVERIFY(row.titleLines > 3);
        QVERIFY(!row.titleTruncated);

        const TaskCard::Layout compact = TaskCardCompact(d).layout(200);
        QCOMPARE(compact.titleLines, 3);
        QVERIFY(compact.titleTruncated);
        // The shortened last line is kept apart from the main title text, so the ellipsis is
        // looked for in the tail.
        QVERIFY(compact.titleTail->text().endsWith(QChar(0x2026)));
        QVERIFY(compact.title.height() < row.title.height());

        // A title that fits must not be marked as truncated, even though the same three-line limit
        // applies.
        d.title = QStringLiteral("two short lines of title text");
        const TaskCard::Layout fits = TaskCardCompact(d).layout(160);
        QVERIFY(fits.titleLines <= 3);
        QVERIFY(!fits.titleTruncated);
    }

    void titleFont()
    {
        TaskCardData d;
        d.title = QStringLiteral("Title");
        // Both flags are set together to show that they act independently: prominence changes the
        // weight in the row but not in the compact card, while done strikes the title through in
        // both.
        d.isProminent = true;
        d.isDone = true;
        const TaskCard::Layout row = TaskCardRow(d).layout(400);
        QCOMPARE(row.titleText->font().weight(), QFont::DemiBold);
        QVERIFY(row.titleText->font().strikeOut());
        const TaskCard::Layout compact = TaskCardCompact(d).layout(400);
        QCOMPARE(compact.titleText->font().weight(), QFont::Normal);
        QVERIFY(compact.titleText->font().strikeOut());
    }

    void longMetaTextsGiveWay()
    {
        TaskCardData d;
        d.title = QStringLiteral("T");
        d.detail = QStringLiteral("A very long detail text that cannot fit on the card at all");
        d.listName = QStringLiteral("An equally long list name for a narrow weekly column");
        d.hasNote = true;
        const TaskCard::Layout l = TaskCardCompact(d).layout(200);
        // In the compact order index 0 is the detail and index 1 the list name. Both are too long
        // for 200 pixels, so both must be shortened.
        QVERIFY(l.meta[0].text.endsWith(QChar(0x2026)));
        QVERIFY(l.meta[1].text.endsWith(QChar(0x2026)));
        // The line ends at 200 - 9 = 191 at the latest; the 0.01 allows for floating-point
        // rounding.
        QVERIFY(l.meta.last().rect.right() <= 200 - 9 + 0.01);
        QCOMPARE(l.meta[0].accessibleLabel, *d.detail); // spoken in full
    }

    // However narrow the compact card, what it draws stays inside its side
    // padding (9): meta items that cannot fit even with their texts down to
    // an ellipsis are left out from the end, the symbols first.
    void narrowCompactCardKeepsItsPadding()
    {
        const TaskCardCompact card(everything());
        // At 1000 pixels nothing has to be left out, which gives the full order that the narrow
        // layouts are measured against.
        const Roles all = roles(card.layout(1000).meta);
        for (int width = 90; width <= 300; width += 5) {
            const TaskCard::Layout l = card.layout(width);
            const QString at = QStringLiteral("at %1 px").arg(width);
            // The items that remain must be a prefix of the full order. This fails if one vanishes
            // from the middle or if two change places.
            QVERIFY2(all.mid(0, l.meta.size()) == roles(l.meta), qPrintable(at));
            for (const TaskCard::Item &item : l.meta) {
                QVERIFY2(item.rect.left() >= 9 - 0.01, qPrintable(at));
                QVERIFY2(item.rect.right() <= width - 9 + 0.01, qPrintable(at));
            }
            QVERIFY2(l.star->right() <= width - 9 + 0.01, qPrintable(at));
        }
        // At the week columns' least card width (180 less the column's
        // padding) a card as a day column shows it, without a date, keeps its
        // list name whole.
        TaskCardData inColumn = everything();
        // Resetting the optional removes the detail item altogether, so it takes no width from the
        // list name.
        inColumn.detail.reset();
        const TaskCard::Layout column = TaskCardCompact(inColumn).layout(168);
        QVERIFY(roles(column.meta).contains(TaskCard::Role::ListName));
        QCOMPARE(column.meta[roles(column.meta).indexOf(TaskCard::Role::ListName)].text, u"Home"_qs);
    }

    // On the week board the texts get the width in their order: the due time
    // stays whole, the list name next, and the steps give way first.
    void compactMetaGivesWidthInOrder_data()
    {
        // How much the meta line lacks, beyond what the steps can give.
        QTest::addColumn<bool>("beyondSteps");
        // Says which texts must come out unshortened, in the order in which the compact meta line
        // holds them.
        QTest::addColumn<QList<bool>>("whole"); // detail, list name, steps
        QTest::newRow("a little short") << false << QList<bool> { true, true, false };
        QTest::newRow("short by more than the steps") << true << QList<bool> { true, false, false };
    }

    void compactMetaGivesWidthInOrder()
    {
        QFETCH(bool, beyondSteps);
        QFETCH(QList<bool>, whole);
        TaskCardData d;
        d.title = QStringLiteral("T");
        d.detail = QStringLiteral("9:30 AM");
        d.listName = QStringLiteral("Errands");
        d.stepsText = QStringLiteral("1 of 3");
        d.hasReminder = true;
        d.hasRepeat = true;
        const TaskCardCompact card(d);
        const TaskCard::Layout wide = card.layout(1000);
        // The width of the meta line when nothing is shortened, from the first item's left edge to
        // the last item's right, including the gaps.
        const qreal natural = wide.meta.last().rect.right() - wide.meta.first().rect.left();
        const qreal ellipsis = QFontMetricsF(DSFont::caption()).horizontalAdvance(QChar(0x2026));
        // The steps text can shrink no further than an ellipsis, so this is the most width it can
        // give up.
        const qreal stepsRoom = wide.meta[2].rect.width() - ellipsis;
        // If the steps were 34 wide and the ellipsis 10, they could give 24. A shortage of 8 is
        // then met by the steps alone, while 24 + 8 = 32 leaves 8 for the list name to give up.
        const qreal shortBy = beyondSteps ? stepsRoom + 8 : 8;
        // The meta line starts at its indent and ends at the side padding (9).
        const TaskCard::Layout l = card.layout(wide.meta.first().rect.left() + natural + 9 - shortBy);
        const QStringList texts { *d.detail, *d.listName, *d.stepsText };
        for (int i = 0; i < 3; ++i) {
            // Compares two truth values, so it fails both when a text is cut too early and when
            // one that should give way is still whole.
            QCOMPARE(l.meta[i].text == texts[i], whole[i]);
            QVERIFY2(!l.meta[i].text.isEmpty(), "a text that gives way keeps at least its ellipsis");
        }
        // The reminder and repeat symbols come after the texts, so this also shows that shortening
        // the texts made enough room for them.
        QVERIFY(l.meta.last().rect.right() <= l.size.width() - 9 + 0.01);
    }

    // A narrow row gives up its trailing group and meta line before its title:
    // the texts first, down to an ellipsis, then whole items from the leading
    // end. Down to the card's minimum width no word of the title is broken;
    // below it the title still keeps several letters a line.
    void narrowRowKeepsItsTitleReadable()
    {
        TaskCardData d = everything();
        d.title = QStringLiteral("Prepare the quarterly report with charts for the board");
        d.detail = QStringLiteral("Friday 14 March 2025, 9:30");
        d.badge = QStringLiteral("Overdue");
        const TaskCardRow card(d);
        // The full trailing group at a width where nothing gives way; the narrow layouts must
        // match its end.
        const Roles all = roles(card.layout(1000).trailing);
        QCOMPARE(all, (Roles { TaskCard::Role::Badge, TaskCard::Role::Reminder, TaskCard::Role::Detail }));
        // These bounds make the loop below cover widths on both sides of the minimum, so both
        // title rules are put to use.
        QVERIFY(card.minimumWidth() > 120 && card.minimumWidth() < 200);

        for (int width = 120; width <= 320; width += 10) {
            const TaskCard::Layout l = card.layout(width);
            const QString at = QStringLiteral("at %1 px").arg(width);
            // What is left is the end of the full group.
            QVERIFY2(all.mid(all.size() - l.trailing.size()) == roles(l.trailing), qPrintable(at));
            // Stops before the last line, which may be short and does not end in a space.
            for (int i = 0; i + 1 < l.titleLines; ++i) {
                const QTextLine line = l.titleText->lineAt(i);
                QVERIFY2(line.textLength() >= 4, qPrintable(at));
                // A line that wraps between words keeps the space in its text, so a last character
                // other than a space means that a word was split.
                if (width >= card.minimumWidth())
                    QVERIFY2(d.title.at(line.textStart() + line.textLength() - 1) == u' ', qPrintable(at));
            }
            // A title squeezed to a few letters a line would make the card very tall; this limit
            // catches that.
            QVERIFY2(l.size.height() < 200, qPrintable(at));
            // Nothing overlaps: title and meta line, then the trailing group, then the star.
            const qreal trailingLeft = l.trailing.isEmpty() ? l.star->left() : l.trailing.first().rect.left();
            QVERIFY2(l.title.right() <= trailingLeft, qPrintable(at));
            if (!l.meta.isEmpty())
                QVERIFY2(l.meta.last().rect.right() <= trailingLeft + 0.01, qPrintable(at));
            if (!l.trailing.isEmpty())
                QVERIFY2(l.trailing.last().rect.right() <= l.star->left(), qPrintable(at));
            for (const TaskCard::Item &item : l.trailing) {
                // A detail that differs from the original must have been shortened, and then it
                // has to show that with an ellipsis.
                if (item.role == TaskCard::Role::Detail && item.text != *d.detail)
                    QVERIFY2(item.text.endsWith(QChar(0x2026)), qPrintable(at));
            }
        }
    }

    // Card widgets in a window: the window keeps the size it is given, and
    // each card is as tall as its width asks, at any width the window allows.
    void cardsInAWindow()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        QList<TaskCardRowView *> views;
        for (int i = 0; i < 5; ++i) {
            TaskCardData d = everything();
            // Gives titles of 20, 35, 50, 65 and 80 characters, so the cards wrap differently and
            // ask for different heights.
            d.title = longTitle.left(20 + 15 * i);
            d.badge = QStringLiteral("Overdue");
            auto *view = new TaskCardRowView(&window);
            view->setCard(TaskCardRow(d));
            column->addWidget(view);
            views << view;
        }
        // The stretch takes up the spare height; without it the layout could make the cards taller
        // than they ask for.
        column->addStretch();
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(600, 400));
        // Holds when each view has exactly the height its current width asks for and none is
        // taller than the given limit. The limit catches cards that agree with themselves but have
        // grown far too tall.
        const auto cardsFit = [&](int tallest) {
            for (const TaskCardRowView *view : views) {
                if (view->height() != view->heightForWidth(view->width()) || view->height() > tallest)
                    return false;
            }
            return true;
        };
        QVERIFY(cardsFit(100));
        // The layout keeps the window from going below its minimum, so the resize to 240 below
        // works only if the minimum is no larger.
        QVERIFY(window.minimumSizeHint().width() <= 240);

        window.resize(240, 900);
        // The layout applies the new width in a later pass of the event loop, so the test waits
        // for it before comparing heights; checked at once, the views could still have their old
        // size.
        QTRY_COMPARE(views.first()->width(), 240 - column->contentsMargins().left()
                - column->contentsMargins().right());
        QVERIFY(cardsFit(200));
    }

    void viewButtonsAndAccessibility()
    {
        TaskCardRowView view;
        view.resize(400, 60);
        TaskCardData d;
        d.title = QStringLiteral("Call mum");
        d.listName = QStringLiteral("Family");
        view.setCard(TaskCardRow(d));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QSignalSpy toggled(&view, &TaskCardView::toggleClicked);
        QSignalSpy starred(&view, &TaskCardView::starClicked);
        QTest::mouseClick(view.toggleButton(), Qt::LeftButton);
        QCOMPARE(toggled.size(), 1);
        QVERIFY(view.starButton());
        QTest::mouseClick(view.starButton(), Qt::LeftButton);
        QCOMPARE(starred.size(), 1);

        // The interface is fetched once and used again after the card changes, so setCard has to
        // update the existing toggle button rather than replace it.
        QAccessibleInterface *toggle = QAccessible::queryAccessibleInterface(view.toggleButton());
        QCOMPARE(toggle->role(), QAccessible::Button);
        QCOMPARE(toggle->text(QAccessible::Name), QStringLiteral("Mark as complete"));
        QCOMPARE(toggle->text(QAccessible::Value), QStringLiteral("Not completed"));
        // The list name is the one item this card shows, so it makes up the whole description.
        QCOMPARE(view.accessibleDescription(), QStringLiteral("Family"));

        d.isDone = true;
        d.hasStar = false;
        view.setCard(TaskCardRow(d));
        // Name and value must follow the new card at once, without the event loop running in
        // between.
        QCOMPARE(toggle->text(QAccessible::Name), QStringLiteral("Mark as not complete"));
        QCOMPARE(toggle->text(QAccessible::Value), QStringLiteral("Completed"));
        // Without a star in the data the view hands out no star button, so callers have to check
        // the pointer.
        QVERIFY(!view.starButton());
    }

    void viewHover()
    {
        TaskCardCompactView view;
        view.resize(200, 40);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The event is sent by hand so that the test does not depend on where the pointer is.
        QEvent enter(QEvent::HoverEnter);
        QApplication::sendEvent(&view, &enter);
        QVERIFY(view.isHovering());
        // The event loop has not run since the event was sent, so the fade cannot have finished
        // yet. The wait below lets it run to its end.
        QVERIFY(view.card().hoverProgress < 1.0); // fading in
        QTRY_COMPARE(view.card().hoverProgress, 1.0);

        // With reduced motion the progress must jump to 0 inside the event itself, which is why a
        // plain comparison follows instead of a waiting one.
        setDsReduceMotion(&view, true);
        QEvent leave(QEvent::HoverLeave);
        QApplication::sendEvent(&view, &leave);
        QCOMPARE(view.card().hoverProgress, 0.0); // at once
    }

    // A long list paints through the delegate; a click on a card's button
    // reports that row and leaves the selection alone.
    void delegateInList()
    {
        // Declared before the list so that it is destroyed after it; the view does not own its
        // model.
        QStandardItemModel model;
        for (int i = 0; i < 1000; ++i)
            model.appendRow(new QStandardItem(QStringLiteral("Task %1").arg(i)));
        QListView list;
        auto *delegate = new TaskCardDelegate(
            TaskCardStyle::Row,
            [](const QModelIndex &index) {
                TaskCardData d;
                d.title = index.data().toString();
                d.isImportant = index.row() % 2;
                return d;
            },
            &list);
        list.setItemDelegate(delegate);
        list.setModel(&model);
        list.resize(420, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        QSignalSpy toggled(delegate, &TaskCardDelegate::toggleRequested);
        QSignalSpy starred(delegate, &TaskCardDelegate::starRequested);
        const QModelIndex third = model.index(2, 0);
        const QRect rect = list.visualRect(third);
        // Carries just the rectangle, which is enough for the delegate to build the card and its
        // size.
        QStyleOptionViewItem option;
        option.rect = rect;
        // Builds the delegate's own card for this row and lays it out at the row's width, so the
        // clicks land where the buttons are drawn.
        const auto card = delegate->cardFor(option, third);
        const TaskCard::Layout l = card->layout(rect.width());
        // Layout positions count from the card's own corner. The delegate sets the card 3 pixels
        // below the top of the row, so a click needs the row's corner plus that offset.
        const QPoint toggleAt = rect.topLeft() + QPoint(0, 3) + l.toggle.center().toPoint();
        // Item views receive their mouse events on the viewport, so the click goes there and not
        // to the list itself.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, toggleAt);
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(toggled.first().first().toModelIndex(), third);
        // The delegate must consume a click on a button; if it reached the list, ticking off a
        // task would also select it.
        QVERIFY(!list.selectionModel()->isSelected(third));
        QTest::mouseClick(
            list.viewport(), Qt::LeftButton, {}, rect.topLeft() + QPoint(0, 3) + l.star->center().toPoint());
        QCOMPARE(starred.size(), 1);
        // The same row clicked on its title, where no button lies, is selected as usual. This
        // shows that the earlier check did not pass merely because selection was impossible.
        QTest::mouseClick(
            list.viewport(), Qt::LeftButton, {}, rect.topLeft() + l.title.center().toPoint() + QPoint(0, 3));
        QVERIFY(list.selectionModel()->isSelected(third));
        // The height is rounded up so that no part of a pixel is cut off, and 6 is added for the 3
        // pixels above and below: a card of 40.2 gives 41 + 6 = 47.
        QCOMPARE(delegate->sizeHint(option, third).height(),
            int(std::ceil(card->heightForWidth(rect.width()))) + 6);
    }
};

// The views and the list are widgets, so they need the application object that this main function
// creates before any slot runs.
QTEST_MAIN(TestTaskCard)
#include "tst_taskcard.moc"
