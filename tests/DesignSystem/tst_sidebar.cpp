/*
 * Checks the sidebar from its plain values up to its widgets. SidebarItemRow and
 * SidebarSectionHeader work out spoken text, colours and geometry without a window, so most tests
 * call them directly, with a width of 220. The view tests then hand such a value to a widget, show
 * it, and check clicks, hover and what assistive technology is told. The last test checks that the
 * item delegate carries the state of a view's style option into the row it gets from its callback.
 */
#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/SidebarDelegate.h"
#include "DesignSystem/SidebarItemRowView.h"
#include "DesignSystem/SidebarSectionHeaderView.h"

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace kelvo;

namespace {
// A default appearance counts as light.
const DSAppearance light;
const DSAppearance dark(DSAppearance::Scheme::Dark);

// The smallest useful row: the tests set further fields on it, and those left alone keep their
// defaults, such as no count.
SidebarItemRow row(const QString &label)
{
    SidebarItemRow r;
    r.icon = QStringLiteral("doc");
    r.label = label;
    return r;
}

using Parts = QList<SidebarItemRow::Part>;
} // namespace

class TestSidebar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void accessibleLabel_data()
    {
        QTest::addColumn<SidebarItemRow>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("label only") << row(QStringLiteral("Inbox")) << "Inbox";
        SidebarItemRow zero = row(QStringLiteral("Inbox"));
        // A count of zero is still a count and is spoken; only a row with no count set leaves it
        // out.
        zero.count = 0;
        QTest::newRow("count zero") << zero << "Inbox, 0";
        SidebarItemRow all = row(QStringLiteral("Work"));
        // A negative count is spoken as it stands.
        all.count = -3;
        all.showsMicrosoftBadge = all.showsLinkBadge = true;
        all.badgeIcon = QStringLiteral("bell");
        all.chevron = SidebarChevron::Expanded;
        all.isSelected = true;
        // Label, count and the two origin badges are spoken, in that order. The bell, the chevron
        // and the selection are set as well but add nothing to the text.
        QTest::newRow("everything spoken") << all << "Work, -3, Microsoft To Do, linked folder";
    }

    void accessibleLabel()
    {
        QFETCH(SidebarItemRow, row);
        QFETCH(QString, expected);
        QCOMPARE(row.accessibleLabel(), expected);
    }

    void highlight_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<qreal>("alpha");
        QTest::newRow("neither") << false << false << 0.0;
        QTest::newRow("hovered") << false << true << 0.55;
        QTest::newRow("selected") << true << false << 1.0;
        // Selection wins over hover; the two alphas are not combined.
        QTest::newRow("selected and hovered") << true << true << 1.0;
    }

    void highlight()
    {
        QFETCH(bool, selected);
        QFETCH(bool, hovering);
        QFETCH(qreal, alpha);
        SidebarItemRow r = row(QStringLiteral("x"));
        r.isSelected = selected;
        r.isHovering = hovering;
        const QColor c = r.highlightColor(light);
        // Compared in whole percent, because QColor stores alpha as an integer and 0.55 does not
        // come back exactly.
        QCOMPARE(qRound(c.alphaF() * 100), qRound(alpha * 100));
        // With no highlight only the alpha matters, so the colour beneath it is left unchecked.
        if (alpha > 0)
            QCOMPARE(c.rgb(), dsHex(0x2B2D31).rgb());
    }

    void colours()
    {
        SidebarItemRow r = row(QStringLiteral("Lists"));
        r.iconColor = dsHex(0x84B5A6);
        r.isSelected = true;
        // The icon keeps its colour; the text takes the accent as the dark sidebar shows it, in both
        // appearances.
        QCOMPARE(r.resolvedIconColor(light, DSAccent::green()), dsHex(0x84B5A6));
        // The accent shown is the same one for icon and text, but the text has no colour of its
        // own to put first.
        QCOMPARE(r.textColor(light, DSAccent::green()), dsHex(0x35C29C));
        // Without a colour of its own, the icon of the selected row falls back to the accent, like
        // the text.
        r.iconColor.reset();
        QCOMPARE(r.resolvedIconColor(light, DSAccent::green()), dsHex(0x35C29C));

        r.isSelected = false;
        QCOMPARE(r.textColor(light, DSAccent::green()), dsHex(0xF2F2F4));
        r.style = SidebarItemStyle::Document;
        // Document rows have softer text than the other rows: 82 % opaque.
        QCOMPARE(qRound(r.textColor(dark, DSAccent::green()).alphaF() * 100), 82);
        QVERIFY(row(QStringLiteral("x")).height() >= r.height()); // documents are smaller
    }

    void layout_data()
    {
        QTest::addColumn<SidebarItemRow>("row");
        QTest::addColumn<Parts>("parts");
        using P = SidebarItemRow::Part;
        // Parts that are not set give no element at all, rather than an empty one.
        QTest::newRow("plain") << row(QStringLiteral("Tags")) << Parts { P::Icon, P::Label };
        // The label is too long on purpose: it has to be shortened so that the trailing parts
        // still fit.
        SidebarItemRow all
            = row(QStringLiteral("A rather long label that cannot possibly fit in the sidebar"));
        all.count = 12;
        all.showsMicrosoftBadge = all.showsLinkBadge = true;
        all.badgeIcon = QStringLiteral("bell");
        all.chevron = SidebarChevron::Collapsed;
        // The list is in drawing order from left to right, with the chevron before the icon and
        // the count last.
        QTest::newRow("everything") << all
                                    << Parts { P::Chevron, P::Icon, P::Label, P::Microsoft, P::Link, P::Badge,
                                           P::Count };
    }

    void layout()
    {
        QFETCH(SidebarItemRow, row);
        QFETCH(Parts, parts);
        const SidebarItemRow::Layout l = row.layout(220);
        Parts got;
        for (const SidebarItemRow::Element &e : l.elements)
            got << e.part;
        // A mismatch ends the test here, so the rectOf calls below can count on their parts being
        // present.
        QCOMPARE(got, parts);
        // The first part starts after the padding; nothing overlaps; the trailing parts end at the padding.
        QCOMPARE(l.elements.first().rect.left(), 10.0);
        // Right edges of a QRectF are left plus width, so neighbours may touch but not overlap.
        for (qsizetype i = 1; i < l.elements.size(); ++i)
            QVERIFY(l.elements[i].rect.left() >= l.elements[i - 1].rect.right());
        // True only for the "everything" row. Its last part ends at 210, and its label ends in an
        // ellipsis (U+2026).
        if (parts.size() > 2) {
            QCOMPARE(l.elements.last().rect.right(), 220.0 - 10);
            QVERIFY(l.elidedLabel.endsWith(QChar(0x2026)));
            QVERIFY(row.toolTipAt(220, l.rectOf(SidebarItemRow::Part::Microsoft)->center())
                == QStringLiteral("Synced from Microsoft To Do"));
            QCOMPARE(row.toolTipAt(220, l.rectOf(SidebarItemRow::Part::Link)->center()),
                QStringLiteral("Linked folder"));
            // The bell badge has no explanation to offer, so its tooltip is empty.
            QVERIFY(row.toolTipAt(220, l.rectOf(SidebarItemRow::Part::Badge)->center()).isEmpty());
        }
    }

    void indentGuides()
    {
        SidebarItemRow r = row(QStringLiteral("deep.md"));
        r.style = SidebarItemStyle::Document;
        // Three levels of 18 px make an indent of 54, with guides at 18, 36 and 54.
        r.indent = 18 * 3;
        r.indentGuides = 3;
        const SidebarItemRow::Layout l = r.layout(220);
        QCOMPARE(l.guides.size(), 3);
        QCOMPARE(l.guides[0].left(), 18.0);
        QCOMPARE(l.guides[2].left(), 54.0);
        QCOMPARE(l.guides[2].width(), 1.0);
        // A guide reaches 1.5 px past the row at both ends, so the guides of rows up to 3 px apart
        // meet in one line.
        QCOMPARE(l.guides[0].top(), -1.5);
        QCOMPARE(l.guides[0].bottom(), l.height + 1.5);
        QCOMPARE(l.elements.first().rect.left(), 54.0 + 10); // content 10 px after the last guide
        // A negative number of guides is treated as none.
        r.indentGuides = -1;
        QVERIFY(r.layout(220).guides.isEmpty());
    }

    void rowView()
    {
        SidebarItemRowView view;
        SidebarItemRow r = row(QStringLiteral("Important"));
        r.count = 4;
        view.setRow(r);
        view.resize(220, view.sizeHint().height());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The spy has to be connected before the click, or the signal would be missed.
        QSignalSpy clicked(&view, &QAbstractButton::clicked);
        QTest::mouseClick(
            &view, Qt::LeftButton, {}, QPoint(150, view.height() / 2)); // the gap is clickable too
        QCOMPARE(clicked.size(), 1);
        // The view is announced as a button, named with the row's own spoken label, count
        // included.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&view);
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Important, 4"));

        // The hover event is sent straight to the view, so the result does not depend on where the
        // real pointer is.
        QEvent enter(QEvent::HoverEnter);
        QApplication::sendEvent(&view, &enter);
        QVERIFY(view.isHovering());
        // Nobody set isHovering on r, so the hover that survives is the view's own and not the
        // row's.
        view.setRow(r); // a new row keeps the hover
        QVERIFY(view.isHovering());
    }

    // A window closed by a key while the pointer rests on one of its rows
    // (Settings and Ctrl+W) sends that row no HoverLeave: shown again, the
    // row is not hovered until the pointer moves onto it.
    void rowHiddenWithItsWindowForgetsTheHover()
    {
        QWidget window;
        // The window is the parent and deletes the view.
        auto *view = new SidebarItemRowView(&window);
        view->setRow(row(QStringLiteral("General")));
        view->setGeometry(10, 10, 200, view->sizeHint().height());
        window.resize(240, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(&window, view->geometry().center());
        // The hover arrives through the event loop, so this waits for it.
        QTRY_VERIFY(view->isHovering());
        // The pointer is not moved between hiding and showing, so nothing but the hiding itself
        // can end the hover.
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Checked once, without waiting: the hover must already be gone when the window is back.
        QVERIFY(!view->isHovering());
    }

    void header_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<QString>("chevron");
        QTest::addColumn<QString>("value");
        QTest::newRow("collapsed") << true << "chevron.right"
                                   << "collapsed";
        QTest::newRow("expanded") << false << "chevron.down"
                                  << "expanded";
    }

    void header()
    {
        QFETCH(bool, collapsed);
        QFETCH(QString, chevron);
        QFETCH(QString, value);
        // The last value is true for a header that can be clicked; headerWithoutAction covers
        // false.
        const SidebarSectionHeader h { QStringLiteral("Notes"), collapsed, true };
        QCOMPARE(h.chevronSymbol(), chevron);
        QCOMPARE(h.accessibleValue(), value);
        // The spoken label keeps the title's own case, while the drawn title is in capitals.
        QCOMPARE(h.accessibleLabel(), QStringLiteral("Notes section"));
        const SidebarSectionHeader::Layout l = h.layout(220);
        QCOMPARE(l.displayTitle, QStringLiteral("NOTES"));
        // The chevron follows the title at a gap of 5 px instead of standing at the right edge, so
        // its place depends on the title's width.
        QCOMPARE(l.chevron.left(), l.title.right() + 5);
        QCOMPARE(l.title.left(), 10.0);

        SidebarSectionHeaderView view;
        view.setHeader(h);
        view.resize(220, view.sizeHint().height());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy clicked(&view, &QAbstractButton::clicked);
        QTest::mouseClick(
            &view, Qt::LeftButton, {}, QPoint(200, 4)); // right of the chevron, in the top padding
        QCOMPARE(clicked.size(), 1);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&view);
        QCOMPARE(a->role(), QAccessible::Button);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Notes section"));
        // The name stays the same in both states; the value is what says whether the section is
        // open.
        QCOMPARE(a->text(QAccessible::Value), value);
    }

    void headerWithoutAction()
    {
        SidebarSectionHeaderView view;
        // A header with no action is plain text to assistive technology: named by its drawn title,
        // with no expanded or collapsed value.
        view.setHeader({ QStringLiteral("Tags"), false, false });
        view.resize(220, view.sizeHint().height());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy clicked(&view, &QAbstractButton::clicked);
        // The click lands at the title's height, near its start, so the absence of a signal is not
        // due to a miss.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, view.height() - 10));
        QCOMPARE(clicked.size(), 0);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&view);
        QCOMPARE(a->role(), QAccessible::StaticText);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("TAGS"));
        QVERIFY(a->text(QAccessible::Value).isEmpty());
    }

    void delegateSizesAndState()
    {
        // The callback ignores the index and gives a row with neither hover nor selection set, so
        // both flags below can only come from the option.
        SidebarDelegate delegate(
            [](const QModelIndex &) -> SidebarDelegate::Entry { return row(QStringLiteral("x")); });
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 220, 40);
        option.state = QStyle::State_MouseOver | QStyle::State_Selected;
        const auto entry = delegate.entryFor(option, QModelIndex());
        // An entry is a variant, and std::get throws if it holds something other than an item row.
        const auto &r = std::get<SidebarItemRow>(entry);
        QVERIFY(r.isHovering);
        QVERIFY(r.isSelected);
        // Row heights may be fractional while size hints are whole pixels; rounding up keeps the
        // row from being cut off. The 40 px of option.rect plays no part in the expected height.
        QCOMPARE(delegate.sizeHint(option, QModelIndex()).height(), int(std::ceil(r.height())));
    }
};

// Supplies main() with the application object that widgets need before they can be created.
QTEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
