// The pieces the AI review sheets are made of: the frame, the toggle list,
// the wrapping layout and the chips.

#include "KelvoViews/AI/AICapsuleButton.h"
#include "KelvoViews/AI/AISheetScaffold.h"
#include "KelvoViews/AI/AITextCard.h"
#include "KelvoViews/AI/AIToggleList.h"
#include "KelvoViews/AI/FlowLayout.h"
#include "KelvoViews/AI/FlowingChips.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSTextLabel.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace kelvo;

using Sizes = QList<QSizeF>;
using Height = AITextCard::Height;
using Scrolling = AITextCard::Scrolling;
using Points = QList<QPointF>;

namespace {

// A widget of a fixed ideal size, to be laid out.
class Block final : public QWidget
{
public:
    Block(QSize size, QWidget *parent)
        : QWidget(parent)
        , m_size(size)
    { }
    // Only an ideal size is given, with no fixed or minimum size, so a layout is free to stretch
    // or shrink the block. A geometry equal to this size therefore shows that the layout respected
    // it.
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

// Makes rows titled "Row 0", "Row 1" and so on. The ids are new on each call, so a test that looks
// up check boxes must keep the list it passed on. An empty detail becomes nullopt, a row without a
// detail.
QList<AIToggleRow> rows(int count, const QString &detail = {})
{
    QList<AIToggleRow> out;
    for (int index = 0; index < count; ++index) {
        out.append({ QUuid::createUuid(), QStringLiteral("Row %1").arg(index),
            detail.isEmpty() ? std::nullopt : std::optional<QString>(detail) });
    }
    return out;
}

} // namespace

// Tests the parts separately, with no workspace or controller behind them. The wrapping is checked
// first as plain arithmetic in arrange() and then on real widgets, so a failure in the second test
// alone points at the layout's use of the result. The frame, list and card tests show their widget
// and wait for its window where they need real geometry, focus or scroll bars, and they count
// signals with spies to tell a user's action from a change made in code.
class TestAISheetParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arrange_data()
    {
        QTest::addColumn<std::optional<qreal>>("width");
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<Points>("positions");

        // A typed empty optional, because a bare std::nullopt streamed into a row would not have
        // the column's type.
        const std::optional<qreal> none;
        // The first two end at 120 + 6 + 120 = 246. The third would end at 252 + 120 = 372, past
        // 300, so it starts a row at 24 + 6 = 30, and the height is 30 + 24 = 54.
        QTest::newRow("wraps the third of three at 300")
            << std::optional<qreal>(300) << Sizes { { 120, 24 }, { 120, 24 }, { 120, 24 } } << QSizeF(300, 54)
            << Points { { 0, 0 }, { 126, 0 }, { 0, 30 } };
        // An item wider than the proposal is not moved down when its row is still empty. The
        // reported width stays the proposed 100, not 180.
        QTest::newRow("a wide first item overflows in its row")
            << std::optional<qreal>(100) << Sizes { { 180, 24 } } << QSizeF(100, 24) << Points { { 0, 0 } };
        QTest::newRow("the item after an overflowing one wraps")
            << std::optional<qreal>(100) << Sizes { { 180, 24 }, { 10, 24 } } << QSizeF(100, 54)
            << Points { { 0, 0 }, { 0, 30 } };
        // 47 + 6 + 47 is exactly 100, so the limit itself still fits.
        QTest::newRow("ending exactly at the width stays in the row")
            << std::optional<qreal>(100) << Sizes { { 47, 20 }, { 47, 20 } } << QSizeF(100, 20)
            << Points { { 0, 0 }, { 53, 0 } };
        // 47 + 6 + 48 is 101, so the second item moves to 20 + 6 = 26 and the height becomes 46.
        QTest::newRow("one pixel more wraps")
            << std::optional<qreal>(100) << Sizes { { 47, 20 }, { 48, 20 } } << QSizeF(100, 46)
            << Points { { 0, 0 }, { 0, 26 } };
        // The gap after the last item is counted too: 3 * (50 + 6) = 168.
        QTest::newRow("no proposal: one row with the trailing gap")
            << none << Sizes { { 50, 24 }, { 50, 24 }, { 50, 24 } } << QSizeF(168, 24)
            << Points { { 0, 0 }, { 56, 0 }, { 112, 0 } };
        QTest::newRow("no items, no proposal") << none << Sizes {} << QSizeF(0, 0) << Points {};
        // A proposed width is returned as it is even when there is nothing to place.
        QTest::newRow("no items, proposal") << std::optional<qreal>(250) << Sizes {} << QSizeF(250, 0) << Points {};
        // The first row ends at 40 + 6 + 40 = 86 and is 40 high, so the wrapped third item starts
        // at 46, not at 30, and the total is 46 + 24 = 70.
        QTest::newRow("the taller item sets the row's height")
            << std::optional<qreal>(100) << Sizes { { 40, 24 }, { 40, 40 }, { 40, 24 } } << QSizeF(100, 70)
            << Points { { 0, 0 }, { 46, 0 }, { 0, 46 } };
    }

    void arrange()
    {
        QFETCH(std::optional<qreal>, width);
        QFETCH(Sizes, sizes);
        QFETCH(QSizeF, size);
        QFETCH(Points, positions);
        // The gap of 6 applies between items and between rows alike; the expected numbers in the
        // data depend on it.
        const FlowLayout::Arrangement arrangement = FlowLayout::arrange(width, sizes, 6);
        QCOMPARE(arrangement.size, size);
        QCOMPARE(arrangement.positions, positions);
    }

    // The layout places widgets where arrange() says, at their ideal size,
    // tops aligned, and asks for the height of its rows.
    void layoutPlacesWidgets()
    {
        QWidget host;
        auto *layout = new FlowLayout(6, &host);
        auto *chip = new Block({ 120, 24 }, &host);
        auto *tall = new Block({ 120, 40 }, &host);
        auto *third = new Block({ 120, 24 }, &host);
        layout->addWidget(chip);
        layout->addWidget(tall);
        layout->addWidget(third);
        // The first two share a row as high as the taller one, and the third wraps below it, which
        // gives 70.
        QCOMPARE(layout->heightForWidth(300), 40 + 6 + 24);
        // The size hint knows no width, so it is the single row of an absent proposal, trailing
        // gap included.
        QCOMPARE(layout->sizeHint(), QSize(3 * 126, 40));
        // The rectangle starts away from the origin to show that its corner is added to the
        // positions: the second block lands at 10 + 126 = 136 and the third at 20 + 40 + 6 = 66.
        // Its 200 of height exceeds the 70 needed, and the blocks must not stretch to fill it.
        layout->setGeometry(QRect(10, 20, 300, 200));
        QCOMPARE(chip->geometry(), QRect(10, 20, 120, 24));
        QCOMPARE(tall->geometry(), QRect(136, 20, 120, 40));
        QCOMPARE(third->geometry(), QRect(10, 66, 120, 24));
    }

    void chipsReportTheirText()
    {
        const QStringList texts { "What's due this week?", "Move today's tasks to next week", "A" };
        FlowingChips chips(texts);
        QSignalSpy tapped(&chips, &FlowingChips::tapped);
        const QList<AICapsuleButton *> buttons = chips.chips();
        QCOMPARE(buttons.size(), 3);
        QCOMPARE(buttons[1]->text(), texts[1]);
        QCOMPARE(buttons[1]->sizeHint().height(), 24);
        buttons[1]->click();
        QCOMPARE(tapped.size(), 1);
        // The signal carries the chip's whole text, which is how a receiver tells the chips apart.
        QCOMPARE(tapped[0][0].toString(), texts[1]);
    }

    void scaffoldParts_data()
    {
        // An empty optional stands for a part that is left out, not for one with empty text.
        QTest::addColumn<std::optional<QString>>("description");
        QTest::addColumn<std::optional<QString>>("secondary");
        QTest::newRow("bare") << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("description") << std::optional<QString>("Reviewed text is appended.")
                                     << std::optional<QString>();
        QTest::newRow("secondary") << std::optional<QString>() << std::optional<QString>("Copy");
    }

    // Without a description nothing stands between the title and the
    // content but the frame's one gap; the secondary button shows only with
    // a title.
    void scaffoldParts()
    {
        QFETCH(std::optional<QString>, description);
        QFETCH(std::optional<QString>, secondary);
        AISheetScaffold frame(QStringLiteral("Summarize"), description, 440);
        auto *content = new Block({ 200, 50 }, nullptr);
        frame.setContent(content);
        frame.setConfirmTitle(QStringLiteral("Replace"));
        frame.setSecondaryTitle(secondary);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        QCOMPARE(frame.width(), 440);
        QCOMPARE(frame.titleLabel()->text(), QStringLiteral("Summarize"));
        QCOMPARE(frame.descriptionLabel() != nullptr, description.has_value());
        const QWidget *above = description ? static_cast<QWidget *>(frame.descriptionLabel()) : frame.titleLabel();
        // QRect::bottom() is the last row of pixels inside the rectangle, hence the extra 1. With
        // a bottom of 35 and a content top of 48, the gap would be 48 - 35 - 1 = 12.
        QCOMPARE(content->geometry().top() - above->geometry().bottom() - 1, AISheetScaffold::spacing);
        if (description)
            QCOMPARE(frame.descriptionLabel()->text(), *description);
        QCOMPARE(frame.secondaryButton()->isVisible(), secondary.has_value());
        if (secondary)
            QCOMPARE(frame.secondaryButton()->text(), *secondary);
        QCOMPARE(frame.confirmButton()->text(), QStringLiteral("Replace"));
        QCOMPARE(frame.confirmButton()->height(), 25);
        // right() is likewise the last column inside the button, so its edge lies one padding in
        // from the frame's width.
        QVERIFY(frame.confirmButton()->geometry().right() == 440 - AISheetScaffold::padding - 1);
    }

    // Return confirms unless the confirm is disabled; Escape cancels always;
    // the buttons report their own signals.
    void scaffoldKeysAndButtons()
    {
        AISheetScaffold frame(QStringLiteral("Tasks found in this note"), std::nullopt, 440);
        auto *list = new AIToggleList(rows(2));
        frame.setContent(list);
        frame.setSecondaryTitle(QStringLiteral("Copy"));
        QSignalSpy confirmed(&frame, &AISheetScaffold::confirmed);
        QSignalSpy cancelled(&frame, &AISheetScaffold::cancelled);
        QSignalSpy secondary(&frame, &AISheetScaffold::secondaryTriggered);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // The keys are sent to a check box inside the content, as when a user has just ticked a
        // row, and the frame must still act on them.
        QWidget *focus = list->checkBox(list->rows()[0].id);
        focus->setFocus();

        QTest::keyClick(focus, Qt::Key_Return);
        QCOMPARE(confirmed.size(), 1);

        frame.setConfirmDisabled(true);
        QVERIFY(!frame.confirmButton()->isEnabled());
        QTest::keyClick(focus, Qt::Key_Return);
        // The keypad's Enter is a different key from Return, so it is tried separately. Neither
        // key nor the click may raise the count while the confirm is disabled.
        QTest::keyClick(focus, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::mouseClick(frame.confirmButton(), Qt::LeftButton);
        QCOMPARE(confirmed.size(), 1);
        QTest::keyClick(focus, Qt::Key_Escape);
        QCOMPARE(cancelled.size(), 1);

        frame.setConfirmDisabled(false);
        QTest::mouseClick(frame.confirmButton(), Qt::LeftButton);
        QCOMPARE(confirmed.size(), 2);
        // Return on the Cancel button confirms too: Return is the confirm's.
        frame.cancelButton()->setFocus();
        QTest::keyClick(frame.cancelButton(), Qt::Key_Return);
        QCOMPARE(confirmed.size(), 3);
        QCOMPARE(cancelled.size(), 1);
        frame.cancelButton()->click();
        frame.secondaryButton()->click();
        // One cancel came from Escape and one from this click. The totals are compared after both
        // clicks, so a button that also raised another's signal would show up here.
        QCOMPARE(cancelled.size(), 2);
        QCOMPARE(secondary.size(), 1);
        QCOMPARE(confirmed.size(), 3);
    }

    // Ticking inserts or removes exactly the row's id; ids of no row stay;
    // the list never changes the set on its own.
    void toggleListBinding()
    {
        const QList<AIToggleRow> list = rows(3);
        AIToggleList view(list);
        QSignalSpy changed(&view, &AIToggleList::selectedIDsChanged);
        // An id that belongs to no row, used to show that the view hands back ids it cannot
        // display.
        const QUuid stranger = QUuid::createUuid();
        view.setSelectedIDs({ list[0].id, stranger });
        // Setting the ids from code sends no signal; only a user's tick does.
        QCOMPARE(changed.size(), 0);
        QVERIFY(view.checkBox(list[0].id)->isChecked());
        QVERIFY(!view.checkBox(list[1].id)->isChecked());

        view.checkBox(list[1].id)->click();
        QCOMPARE(changed.size(), 1);
        // The signal carries the whole new set, not just the id that changed.
        QCOMPARE(changed.last()[0].value<QSet<QUuid>>(), (QSet<QUuid> { list[0].id, list[1].id, stranger }));
        view.checkBox(list[0].id)->click();
        QCOMPARE(view.selectedIDs(), (QSet<QUuid> { list[1].id, stranger }));

        // A click on the row's text ticks it, as a check box's label does.
        view.resize(300, 200);
        // click() above needs no window, but a mouse click at a point needs rows that have been
        // laid out, so the view is sized and shown first.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCheckBox *third = view.checkBox(list[2].id);
        QWidget *row = third->parentWidget();
        // The point is 5 pixels from the row's right end and at half its height, well away from
        // the box itself.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 5, row->height() / 2));
        QVERIFY(third->isChecked());
        QCOMPARE(view.selectedIDs(), (QSet<QUuid> { list[1].id, list[2].id, stranger }));
    }

    // A short list is as tall as its rows; a long one stops at 260 and
    // scrolls. A long title stays on one line; a detail wraps.
    void toggleListHeight()
    {
        AIToggleList shortList(rows(2, QStringLiteral("Due 14 Mar")));
        const int shortHeight = shortList.heightForWidth(400);
        QVERIFY(shortHeight > 0);
        // The bounds are loose because the exact height depends on the font.
        QVERIFY(shortHeight < 120);
        // Below the maximum the list adds nothing to the height of its inner widget.
        QCOMPARE(shortHeight, shortList.widget()->heightForWidth(400));

        AIToggleList longList(rows(30));
        QCOMPARE(longList.heightForWidth(400), AIToggleList::maximumHeight);
        // heightForWidth() only reports a height, and no layout applies it here, so the test sets
        // the size itself.
        longList.resize(400, longList.heightForWidth(400));
        longList.show();
        QVERIFY(QTest::qWaitForWindowExposed(&longList));
        // A maximum above 0 means that some rows lie outside the visible part and can be scrolled
        // to.
        QVERIFY(longList.verticalScrollBar()->maximum() > 0);

        const QString longText = QString(u"word "_qs).repeated(60);
        AIToggleList wide({ { QUuid::createUuid(), longText, longText } });
        // The same title without a detail gives the height to compare with. The text has 300
        // characters, so staying under 30 pixels at a width of 300 shows that the title did not
        // wrap.
        const int oneLine = AIToggleList({ { QUuid::createUuid(), longText, std::nullopt } }).heightForWidth(300);
        const int withDetail = wide.heightForWidth(300);
        QVERIFY(oneLine < 30);
        // The detail must add more than one and a half lines. With a line height of 16 that is
        // over 24, which a detail kept on one line would not reach.
        QVERIFY(withDetail > oneLine + 3 * QFontMetrics(wide.font()).height() / 2);
    }

    // A card of either height and either way of scrolling: how tall it is,
    // where the text scrolls and whether a scroll bar shows.
    void textCard_data()
    {
        QTest::addColumn<Height>("kind");
        QTest::addColumn<Scrolling>("scrolling");
        QTest::addColumn<bool>("longText");
        for (const Height kind : { Height::fixed, Height::atMost }) {
            for (const Scrolling scrolling : { Scrolling::wholeCard, Scrolling::insideInset }) {
                for (const bool longText : { false, true }) {
                    // addRow() builds the name from a format, so the eight combinations get
                    // distinct names such as "at most, inside inset, long".
                    QTest::addRow("%s, %s, %s", kind == Height::fixed ? "fixed" : "at most",
                        scrolling == Scrolling::wholeCard ? "whole card" : "inside inset", longText ? "long" : "short")
                        << kind << scrolling << longText;
                }
            }
        }
    }
    void textCard()
    {
        QFETCH(Height, kind);
        QFETCH(Scrolling, scrolling);
        QFETCH(bool, longText);
        constexpr int width = 300;
        constexpr int limit = 120;
        const QString text = longText ? QStringLiteral("words that wrap ").repeated(40) : QStringLiteral("A line");
        auto *label = new DSTextLabel(text, DSFont::body(), DSColor::textPrimary());
        AITextCard card(label, kind, limit, scrolling);
        // The label was made without a parent; the card being its window shows that the card took
        // it into its own widget tree.
        QCOMPARE(label->window(), &card);
        QVERIFY(label->wordWrap());

        // The text is measured at the width left between the side insets, then the top and bottom
        // insets are added.
        const int full = label->heightForWidth(width - 2 * AITextCard::inset) + 2 * AITextCard::inset;
        // Checks the test's own premise: whatever the font, the long text must exceed the limit
        // and the short one must not.
        QCOMPARE(full > limit, longText);
        const int expected = kind == Height::fixed ? limit : std::min(full, limit);
        // Only an at-most card derives its height from its width. A fixed one is always the limit,
        // so its height is not asked for below.
        QCOMPARE(card.hasHeightForWidth(), kind == Height::atMost);
        if (kind == Height::atMost)
            QCOMPARE(card.heightForWidth(width), expected);
        card.resize(width, kind == Height::fixed ? limit : card.heightForWidth(width));
        QCOMPARE(card.height(), expected);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));

        // With the whole card scrolling, the scroll area fills the card; otherwise it is smaller
        // by one inset on each side, and the margin stays put while the text moves.
        const QRect area = scrolling == Scrolling::wholeCard
            ? card.rect()
            : card.rect().adjusted(AITextCard::inset, AITextCard::inset, -AITextCard::inset, -AITextCard::inset);
        QCOMPARE(card.scrollArea()->geometry(), area);
        QTRY_COMPARE(card.scrollArea()->verticalScrollBar()->isVisible(), longText);
        // The text starts one inset in from the card's corner.
        QCOMPARE(label->mapTo(&card, label->contentsRect().topLeft()), QPoint(AITextCard::inset, AITextCard::inset));
    }

    // A fixed card's text that grows past it while it shows brings the
    // scroll bar, and one that shrinks again takes it away.
    void textCardFollowsItsText()
    {
        auto *label = new DSTextLabel(QStringLiteral("A line"), DSFont::body(), DSColor::textPrimary());
        AITextCard card(label, Height::fixed, 100, Scrolling::insideInset);
        card.resize(300, 100);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QScrollBar *bar = card.scrollArea()->verticalScrollBar();
        QVERIFY(!bar->isVisible());
        label->setText(QStringLiteral("words that wrap ").repeated(40));
        // The bar follows only once events have been processed, so the check is retried rather
        // than made at once. The card is not resized in between, so the text alone causes the
        // change.
        QTRY_VERIFY(bar->isVisible());
        label->setText(QStringLiteral("A line"));
        QTRY_VERIFY(!bar->isVisible());
    }
};

// The .moc include after this line is needed because the class with Q_OBJECT is declared in a
// source file, not in a header.
QTEST_MAIN(TestAISheetParts)
#include "tst_aisheetparts.moc"
