/*
 * Drives the sidebar's widgets with real key, mouse and drop events and checks what reaches the
 * records, the workspace and the linked folders. Most tests put records into the fixture, commit,
 * build a view with makeView() and look up its lines by keys such as "list:" plus the record's id.
 * The rename field, the add row, the icon picker and the new-item button are also tested alone,
 * without a sidebar around them. Where a result may come later through the event loop, the QTRY
 * macros poll for it; a plain QCOMPARE demands it at once.
 */
#include "DesignSystem/SidebarItemRowView.h"
#include "KelvoFeatures/LinkedFolders/LinkedFoldersState.h"
#include "KelvoFeatures/Shell/PopoverFrame.h"
#include "KelvoFeatures/Shell/ViewEnvironment.h"
#include "KelvoFeatures/Sidebar/Views/NewItemButton.h"
#include "KelvoFeatures/Sidebar/Views/SidebarAddRow.h"
#include "KelvoFeatures/Sidebar/Views/SidebarDialogs.h"
#include "KelvoFeatures/Sidebar/Views/SidebarDropRow.h"
#include "KelvoFeatures/Sidebar/Views/SidebarFooter.h"
#include "KelvoFeatures/Sidebar/Views/SidebarIconPicker.h"
#include "KelvoFeatures/Sidebar/Views/SidebarRenameField.h"
#include "KelvoFeatures/Sidebar/Views/SidebarView.h"
#include "KelvoFeatures/Sidebar/Views/SyncStatusIndicator.h"
#include "PersistenceKit/SyncMonitor.h"
#include "PersistenceKit/UuidString.h"
#include "SidebarFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace kelvo;
using kelvo::test::SidebarFixture;

class TestSidebarView : public QObject
{
    Q_OBJECT

private:
    // The fixture is declared first and so destroyed last, because the linked folders work on its
    // context.
    std::unique_ptr<SidebarFixture> m_fixture;
    std::unique_ptr<SyncMonitor> m_monitor;
    std::unique_ptr<LinkedFoldersState> m_linkedFolders;
    // Counts the calls of openSettings. One test object runs all the tests, so init() sets it back
    // to 0.
    int m_settingsOpened = 0;
    SidebarFixture &f() { return *m_fixture; }

    // The environment carries plain pointers to the fixture's parts, so the view has to be gone
    // before cleanup(). Tests hold it in a local variable, which ends with the test function. It
    // is shown because focus and visibility are tested on it.
    std::unique_ptr<SidebarView> makeView()
    {
        ViewEnvironment environment;
        environment.context = &f().context();
        environment.settings = &f().settings();
        environment.workspace = &f().workspace();
        environment.syncMonitor = m_monitor.get();
        environment.linkedFolders = m_linkedFolders.get();
        environment.openSettings = [this] { ++m_settingsOpened; };
        auto view = std::make_unique<SidebarView>(environment);
        view->resize(220, 700);
        view->show();
        return view;
    }

    // Hands `text` to the row the way a drop does; whether it was taken.
    static bool dropText(QWidget *row, const QString &text, bool fromUs, bool *outlined = nullptr)
    {
        // Our own drags carry the payload made by DragPayload, others plain text only. The events
        // just point at the data, which stays owned here until both have been sent.
        std::unique_ptr<QMimeData> data(fromUs ? DragPayload::mimeData(text) : new QMimeData);
        if (!fromUs)
            data->setText(text);
        const QPointF at(row->width() / 2.0, row->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &enter);
        // The outline has to be read between the two events, because a drop clears it. The cast
        // needs `row` to be a SidebarDropRow.
        if (outlined)
            *outlined = static_cast<SidebarDropRow *>(row)->isTargeted();
        QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &drop);
        return drop.isAccepted();
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<SidebarFixture>();
        m_monitor = std::make_unique<SyncMonitor>(false);
        m_linkedFolders = std::make_unique<LinkedFoldersState>(f().context());
        m_settingsOpened = 0;
    }
    void cleanup()
    {
        // The linked folders go before the fixture whose context they were given.
        m_linkedFolders.reset();
        m_monitor.reset();
        m_fixture.reset();
    }

    // A save elsewhere updates rows in place: the same widgets, new counts.
    void rowsKeptAcrossSaves()
    {
        TaskList *list = f().list(u"Errands"_qs, 0);
        f().commit();
        auto view = makeView();
        const QString key = u"list:"_qs + uuidString(list->id());
        auto *row = qobject_cast<SidebarDropRow *>(view->lineWidget(key));
        QVERIFY(row);
        QWidget *today = view->lineWidget(u"smart:today"_qs);
        // A list without tasks has no count at all, which is not the same as a count of 0.
        QCOMPARE(row->entry().row.count, std::nullopt);

        f().task(u"Stamps"_qs, list);
        f().commit();
        // Comparing pointers shows that the widget was kept and not replaced by an equal one.
        QCOMPARE(view->lineWidget(key), row);
        QCOMPARE(view->lineWidget(u"smart:today"_qs), today);
        QCOMPARE(row->rowView()->row().count, std::optional<qint64>(1));
    }

    // The rename field keeps the focus and its text while the store changes;
    // Return commits it.
    void renameFieldSurvivesBackgroundSaves()
    {
        TaskList *list = f().list(u"Old name"_qs, 0);
        f().commit();
        auto view = makeView();
        // A widget gets the keyboard focus only in the active window.
        QApplication::setActiveWindow(view.get());
        // While a list is being renamed, its line is found under "rename:" instead of "list:". The
        // last check of this test sees it change back.
        f().workspace().setRenamingItemID(list->id());
        auto *field = qobject_cast<SidebarRenameField *>(view->lineWidget(u"rename:"_qs + uuidString(list->id())));
        QVERIFY(field);
        QTRY_VERIFY(field->hasFocus());
        field->setText(u"New na"_qs);

        f().task(u"saved elsewhere"_qs, list);
        f().commit();
        QCOMPARE(view->lineWidget(u"rename:"_qs + uuidString(list->id())), field);
        QVERIFY(field->hasFocus());
        // The two letters complete "New na", so both the text and the cursor at its end must have
        // survived the save. A field built anew would start from the old name.
        QTest::keyClicks(field, u"me"_qs);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(list->name(), u"New name"_qs);
        QTRY_VERIFY(view->lineWidget(u"list:"_qs + uuidString(list->id())));
    }

    void renameFieldCommits_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape keeps what was typed") << u"escape"_qs;
        QTest::newRow("focus loss") << u"focus"_qs;
    }
    // Neither way out of the field throws the text away: Escape commits just as a loss of focus
    // does.
    void renameFieldCommits()
    {
        QFETCH(QString, how);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *fieldWidget = new SidebarRenameField(u"Name"_qs, 24);
        auto *other = new QLineEdit;
        layout->addWidget(fieldWidget);
        layout->addWidget(other);
        SidebarRenameField &field = *fieldWidget;
        window.show();
        QApplication::setActiveWindow(&window);
        QTRY_VERIFY(field.hasFocus());
        QSignalSpy committed(&field, &SidebarRenameField::committed);
        field.setText(u"  typed  "_qs);
        if (how == u"escape")
            QTest::keyClick(&field, Qt::Key_Escape);
        else
            other->setFocus();
        QTRY_VERIFY(!committed.isEmpty());
        // The field reports the text as typed, spaces included, so any trimming is up to the
        // receiver.
        QCOMPARE(committed.first().first().toString(), u"  typed  "_qs);
        // The text starts 24 + 10 px from the field's leading edge.
        QCOMPARE(field.textMargins().left() + 2, 34);
    }

    void drops()
    {
        ListGroup *group = f().group(u"Group"_qs, 0);
        TaskList *target = f().list(u"Target"_qs, 1);
        TodoTask *task = f().task(u"Task"_qs);
        f().commit();
        auto view = makeView();
        QWidget *row = view->lineWidget(u"list:"_qs + uuidString(target->id()));
        bool outlined = false;
        // Text from another program is outlined but never moves a record.
        QVERIFY(!dropText(row, uuidString(task->id()), false, &outlined));
        QVERIFY(outlined);
        QCOMPARE(task->list(), nullptr);
        // A list's row takes records but refuses a group, even though the payload is our own.
        QVERIFY(!dropText(row, DragPayload::group(group->id()), true));
        QVERIFY(dropText(row, DragPayload::record(task->id()), true));
        QCOMPARE(task->list(), target);
        // The drop has to clear the outline, as no leave event follows it.
        QVERIFY(!static_cast<SidebarDropRow *>(row)->isTargeted());
        // Rows that take no drops are not drop targets at all.
        QVERIFY(!view->lineWidget(u"smart:important"_qs)->acceptDrops());
        QVERIFY(view->lineWidget(u"smart:today"_qs)->acceptDrops());
    }

    void addRow()
    {
        SidebarAddRow row;
        row.setContent(u"New list"_qs, { { u"folder.badge.plus"_qs, u"New group"_qs } });
        row.resize(220, row.sizeHint().height());
        row.show();
        QSignalSpy main(&row, &SidebarAddRow::activated);
        QSignalSpy extra(&row, &SidebarAddRow::extraActivated);
        QCOMPARE(row.extraButtons().size(), 1);
        QWidget *button = row.extraButtons().first();
        QCOMPARE(button->toolTip(), u"New group"_qs);
        // right() is the last pixel inside the button, x + width - 1. In a row 220 px wide, a gap
        // of 4 px puts it at 215.
        QCOMPARE(button->geometry().right(), 220 - 4 - 1);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(extra.size(), 1);
        QCOMPARE(main.size(), 0);
        // The gap between the label and the extra runs the main action.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(button->x() - 10, row.height() / 2));
        // The second click adds to the main action alone; the extra's count stays at 1.
        QCOMPARE(main.size(), 1);
        QCOMPARE(extra.size(), 1);
    }

    void iconPicker()
    {
        SidebarIconPicker picker(u"folder"_qs);
        QCOMPARE(picker.cells().size(), 15);
        QSignalSpy chosen(&picker, &SidebarIconPicker::chosen);
        // A cell's tooltip is its icon name, so this checks that the current icon is marked and no
        // other is.
        for (QWidget *cell : picker.cells())
            QCOMPARE(static_cast<QAbstractButton *>(cell)->isChecked(), cell->toolTip() == u"folder"_qs);
        // Cell 1 is "folder", the icon already chosen. Clicking it still reports a choice, so a
        // receiver must cope with an unchanged name.
        QTest::mouseClick(picker.cells()[1], Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toString(), u"folder"_qs);

        // A name that is not among the cells marks none of them, rather than falling back to a
        // default.
        SidebarIconPicker unknown(u"not.an.icon"_qs);
        for (QWidget *cell : unknown.cells())
            QVERIFY(!static_cast<QAbstractButton *>(cell)->isChecked());

        // "Change Icon…" opens the picker over the group's row; a choice is saved.
        ListGroup *group = f().group(u"Group"_qs, 0);
        f().commit();
        auto view = makeView();
        // Emitting the presenter's signal takes the place of the menu command. The popover is then
        // looked up as a child of the group's row.
        Q_EMIT view->presenter().iconPickerRequested(group->id());
        auto *popover = view->lineWidget(u"group:"_qs + uuidString(group->id()))->findChild<PopoverFrame *>();
        QVERIFY(popover);
        auto *shown = popover->findChild<SidebarIconPicker *>();
        QCOMPARE(shown->current(), u"folder"_qs);
        QTest::mouseClick(shown->cells()[10], Qt::LeftButton);
        // The click must have changed the group by the time it returns; only the closing of the
        // popover may take longer.
        QCOMPARE(group->iconName(), u"airplane"_qs);
        QTRY_VERIFY(!popover->isVisible());
    }

    void footer()
    {
        auto view = makeView();
        SyncStatusIndicator *indicator = view->footer()->indicator();
        QCOMPARE(indicator->accessibleName(), u"On this computer"_qs);
        QCOMPARE(indicator->toolTip(), u"iCloud sync is off — the build is not signed for CloudKit."_qs);
        QTest::mouseClick(indicator, Qt::LeftButton);
        QVERIFY(indicator->detailPopover());
        // The monitor's status reaches the indicator and its open popover.
        const QUuid event = QUuid::createUuid();
        // The view's monitor was made with sync off, so a second one with sync on feeds a footer
        // of its own.
        SyncMonitor cloud(true);
        SidebarFooter other(&cloud, {});
        cloud.handleEvent(event, true, std::nullopt);
        QCOMPARE(other.indicator()->accessibleName(), u"Syncing…"_qs);
        // The same id ends the event begun above, this time with an error, and the error's text
        // becomes the tooltip.
        cloud.handleEvent(event, false, u"Quota exceeded."_qs);
        QCOMPARE(other.indicator()->toolTip(), u"Quota exceeded."_qs);

        QTest::mouseClick(static_cast<QAbstractButton *>(view->footer()->settingsButton()), Qt::LeftButton);
        QCOMPARE(m_settingsOpened, 1);
        // Only the start is compared, which leaves open what stands in the brackets.
        QVERIFY(view->footer()->settingsButton()->toolTip().startsWith(u"Settings ("_qs));
    }

    // Both errors show as alerts, one after the other, whose OK clears them;
    // a later error shows again. A pending link update comes first and is
    // cleared however its question closes.
    void dialogs()
    {
        auto view = makeView();
        auto *dialogs = view->findChild<SidebarDialogs *>();
        QVERIFY(dialogs && !dialogs->current());
        // For an alert the first button is its only one. The box is fetched anew on each call
        // because every message may have its own.
        auto clickFirst = [dialogs] {
            QMessageBox *shown = dialogs->current();
            QVERIFY(shown);
            shown->buttons().first()->click();
        };

        f().workspace().setLastErrorMessage(u"Some changes couldn't be saved. Please try again."_qs);
        // Both errors are set before either is answered. The workspace's is shown first, and this
        // one has to wait until that alert is closed.
        m_linkedFolders->setLastError(u"The file could not be moved."_qs);
        // The alert must open without an event loop of its own, or the setter above would not
        // return before someone answered it.
        QMessageBox *alert = dialogs->current();
        QVERIFY(alert);
        QCOMPARE(alert->text(), u"Something went wrong"_qs);
        QCOMPARE(alert->informativeText(), u"Some changes couldn't be saved. Please try again."_qs);
        QCOMPARE(alert->buttons().size(), 1);
        clickFirst();
        QTRY_COMPARE(f().workspace().lastErrorMessage(), std::nullopt);
        QTRY_VERIFY(dialogs->current());
        QCOMPARE(dialogs->current()->informativeText(), u"The file could not be moved."_qs);
        clickFirst();
        QTRY_COMPARE(m_linkedFolders->lastError(), std::nullopt);
        QTRY_VERIFY(!dialogs->current());

        // An error that comes after the earlier ones were cleared opens an alert straight away.
        f().workspace().setLastErrorMessage(u"Again."_qs);
        QVERIFY(dialogs->current());
        clickFirst();
        QTRY_VERIFY(!dialogs->current());

        LinkedFoldersState::PendingLinkUpdate pending;
        pending.sourcePath = u"/nowhere/Notes/c.md"_qs;
        pending.destinationPath = u"/nowhere/Notes/sub/c.md"_qs;
        pending.rootPath = u"/nowhere/Notes"_qs;
        // One edit in each of two files gives "2 files" in the question, which names them by file
        // name in this order. The paths need not exist, as the test answers with Cancel.
        pending.edits = { LinkEdit { u"/nowhere/Notes/a.md"_qs, 1, {} }, LinkEdit { u"/nowhere/Notes/b.md"_qs, 1, {} } };
        m_linkedFolders->setPendingLinkUpdate(pending);
        QMessageBox *question = dialogs->current();
        QVERIFY(question);
        QCOMPARE(question->text(), u"Update links in 2 files?"_qs);
        QCOMPARE(question->informativeText(), u"Links pointing at “c.md” exist in: a.md, b.md"_qs);
        question->button(QMessageBox::Cancel)->click();
        // Cancel, too, must clear the pending update; left set, it would still be waiting for an
        // answer.
        QTRY_VERIFY(!m_linkedFolders->pendingLinkUpdate());
    }

    void newItemButton()
    {
        NewItemButton button(f().workspace());
        QCOMPARE(button.accessibleName(), u"New item"_qs);
        QCOMPARE(button.sizeHint(), QSize(46, 26));
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestSidebarView)
#include "tst_sidebarview.moc"
