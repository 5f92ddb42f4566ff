/*
 * Shows a real sidebar on a fixture's store and checks the widgets, the stored objects and, for
 * linked folders, the files on disk. Before a test runs, a new fixture, sync monitor and
 * linked-folders state are made; the view reaches them through a ViewEnvironment of plain
 * pointers, so a view has to be gone before cleanup() frees them. Tests typically seed and commit
 * records, open the view, and look lines up by key, such as "list:" plus an id. Checks written
 * with QTRY allow for event-loop work, while the plain ones need the result at once. The
 * long-column tests share one check of which lines have widgets and where these sit.
 */
#include "DesignSystem/DSAlert.h"
#include "DesignSystem/SidebarItemRowView.h"
#include "DesignSystem/SidebarSectionHeaderView.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "KelvoViews/ViewKit/PopoverFrame.h"
#include "KelvoViews/ViewKit/ViewEnvironment.h"
#include "KelvoViews/Sidebar/NewItemButton.h"
#include "KelvoViews/Sidebar/SidebarAddRow.h"
#include "KelvoViews/Sidebar/SidebarDialogs.h"
#include "KelvoViews/Sidebar/SidebarDropRow.h"
#include "KelvoViews/Sidebar/SidebarFooter.h"
#include "KelvoViews/Sidebar/SidebarIconPicker.h"
#include "KelvoViews/Sidebar/SidebarRenameField.h"
#include "KelvoViews/Sidebar/SidebarView.h"
#include "KelvoViews/Sidebar/SyncStatusIndicator.h"
#include "PersistenceKit/ModelContainer.h"
#include "PersistenceKit/SyncMonitor.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/UuidString.h"
#include "../../KelvoState/Sidebar/SidebarFixture.h"
#include "../../KelvoState/Workspace/TestFiles.h"
#include "../../support/ShownText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace kelvo;
using kelvo::test::SidebarFixture;

// QTest runs the private slots as tests, apart from init(), cleanup() and the _data functions that
// feed a test its rows. The helpers stand in the plain private section so that they are not taken
// for tests.
class TestSidebarView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SidebarFixture> m_fixture;
    std::unique_ptr<SyncMonitor> m_monitor;
    std::unique_ptr<LinkedFoldersState> m_linkedFolders;
    // Counts runs of the openSettings callback. The test object lives through the whole run, so
    // init() sets this back to 0.
    int m_settingsOpened = 0;
    SidebarFixture &f() { return *m_fixture; }

    // Hands out pointers into the test's members without giving up ownership, so it needs init()
    // to have run. The callback captures this and bumps the counter that footer() reads.
    ViewEnvironment environment()
    {
        ViewEnvironment environment;
        environment.context = &f().context();
        environment.settings = &f().settings();
        environment.workspace = &f().workspace();
        environment.syncMonitor = m_monitor.get();
        environment.linkedFolders = m_linkedFolders.get();
        environment.openSettings = [this] { ++m_settingsOpened; };
        return environment;
    }

    // The view is shown because line checks rely on isVisible(). Its height of 700 px is what
    // makes seeded notebooks of 100 notes or more overflow the column.
    std::unique_ptr<SidebarView> makeView()
    {
        auto view = std::make_unique<SidebarView>(environment());
        view->resize(220, 700);
        view->show();
        return view;
    }

    // Hands `text` to the row the way a drop does; whether it was taken.
    static bool dropText(QWidget *row, const QString &text, bool fromUs, bool *outlined = nullptr)
    {
        // Drag events keep a bare pointer to their mime data, so this owner has to outlive both
        // events below.
        std::unique_ptr<QMimeData> data(fromUs ? DragPayload::mimeData(text) : new QMimeData);
        if (!fromUs)
            data->setText(text);
        const QPointF at(row->width() / 2.0, row->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &enter);
        // Read between the two events, since the outline belongs to the hovering drag: drops()
        // expects it to be gone after the drop.
        if (outlined)
            *outlined = static_cast<SidebarDropRow *>(row)->isTargeted();
        QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &drop);
        // A QDropEvent starts out ignored, so true here means that a handler accepted it.
        return drop.isAccepted();
    }

    // A notebook of `count` notes ("Note 1"…), far more lines than fit.
    QList<Note *> seedLongNotebook(int count)
    {
        Notebook *notebook = f().notebook(u"Long"_qs);
        QList<Note *> notes;
        // Names count from 1 but the returned list from 0: notes[250] is "Note 251".
        for (int number = 1; number <= count; ++number)
            notes.append(f().note(u"Note %1"_qs.arg(number), notebook));
        f().commit();
        return notes;
    }

    // Lines are keyed by kind and id, not by title, so a key still finds its note after a retitle.
    // While a line is being renamed its key starts with "rename:" instead.
    static QString noteKey(const Note *note) { return u"note:"_qs + uuidString(note->id()); }

    // The placed lines at the current scroll position: one unbroken run of
    // lines, each showing its entry at its natural height, stacked 3 px
    // apart, covering the visible part and not reaching far beyond it.
    // `pinned` lines may keep widgets elsewhere (the focus was there).
    static void checkPlacedRun(SidebarView &view, const QStringList &pinned = {})
    {
        // QVERIFY and QCOMPARE return from the function they stand in, which here is this helper:
        // after a failure the test is marked as failed, but its own body carries on after the
        // call.
        const QList<SidebarEntry> &entries = view.presenter().entries();
        // The scroll value is the y of the viewport's top edge within the scrolled widget, so it
        // compares directly with a line's y().
        const int top = view.scrollArea()->verticalScrollBar()->value();
        const int height = view.scrollArea()->viewport()->height();
        qsizetype first = -1;
        qsizetype last = -1;
        QWidget *previous = nullptr;
        for (qsizetype index = 0; index < entries.size(); ++index) {
            // No widget means that the line is not placed. Pinned lines are skipped as well, since
            // one kept far away would look like a gap in the run.
            QWidget *line = view.lineWidget(entries[index].key);
            if (!line || pinned.contains(entries[index].key))
                continue;
            QVERIFY2(first < 0 || last == index - 1, qPrintable(u"gap before line %1"_qs.arg(index)));
            if (first < 0)
                first = index;
            last = index;
            QVERIFY(line->isVisible());
            // Widgets are reused for other entries, so the content is compared too: a row still
            // showing its former entry would pass the geometry checks. Entries that are neither
            // item rows nor headers get the geometry checks alone.
            if (entries[index].isItemRow())
                QCOMPARE(qobject_cast<SidebarDropRow *>(line)->entry().key, entries[index].key);
            else if (entries[index].kind == SidebarEntry::Kind::header)
                QCOMPARE(qobject_cast<SidebarSectionHeaderView *>(line)->header().title, entries[index].header.title);
            QCOMPARE(line->height(), line->sizeHint().height());
            QCOMPARE(line->width(), view.scrollArea()->viewport()->width());
            // bottom() is the last pixel inside a line, hence the + 1: a line at y 0 that is 28 px
            // high has its bottom at 27, and the next one starts at 31. Without a line before it,
            // a y is known just for entry 0.
            if (previous)
                QCOMPARE(line->y(), previous->geometry().bottom() + 1 + 3);
            else if (index == 0)
                QCOMPARE(line->y(), 0);
            // Near the visible part: within one view's height of it.
            QVERIFY(line->geometry().bottom() >= top - height);
            // With the view scrolled to 1000 and 700 px high, it shows 1000 to 1699. A placed line
            // may then end no higher than 300 and has to start above 2400.
            QVERIFY(line->y() < top + 2 * height);
            previous = line;
        }
        // At least one line is placed, the first starts at or above the view's top edge, and the
        // last reaches past its bottom edge unless the entries end there.
        QVERIFY(first >= 0);
        QVERIFY(view.lineWidget(entries[first].key)->y() <= top);
        QVERIFY(last == entries.size() - 1 || previous->geometry().bottom() >= top + height);
        // The column ends 8 px below its last line but is at least as high as the view: a last
        // line with its bottom at 499 gives 508, which a 700 px view raises to 700.
        if (last == entries.size() - 1)
            QCOMPARE(view.scrollArea()->widget()->height(), std::max(previous->geometry().bottom() + 1 + 8, height));
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<SidebarFixture>();
        // false means that sync is off, which the footer shows as "On this computer". footer()
        // makes a second monitor with true to test the sync states.
        m_monitor = std::make_unique<SyncMonitor>(false);
        // Built on the fixture's context, so the fixture has to exist first.
        m_linkedFolders = std::make_unique<LinkedFoldersState>(f().context());
        m_settingsOpened = 0;
    }
    void cleanup()
    {
        // Released in the reverse order of init(), so that the linked-folders state goes before
        // the context it was built on.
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
        // A list without open tasks has no count at all, rather than a count of 0. The task saved
        // below turns it into 1.
        QCOMPARE(row->entry().row.count, std::nullopt);

        f().task(u"Stamps"_qs, list);
        f().commit();
        // Compares pointers, so a rebuilt row with the same content would fail. There is no QTRY:
        // the rows have to be up to date when commit() returns.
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
        // A widget has the keyboard focus only while its window is active, so without this the
        // hasFocus() checks would time out.
        QApplication::setActiveWindow(view.get());
        // Starting a rename replaces the line "list:" plus id by "rename:" plus id. Once the name
        // is committed the list's key is back, which the last check waits for.
        f().workspace().setRenamingItemID(list->id());
        auto *field = qobject_cast<SidebarRenameField *>(view->lineWidget(u"rename:"_qs + uuidString(list->id())));
        QVERIFY(field);
        QTRY_VERIFY(field->hasFocus());
        // Left half typed on purpose: setText() puts the cursor at the end, so the "me" typed
        // after the save gives "New name". A field filled again from the store would have lost the
        // first part.
        field->setText(u"New na"_qs);

        f().task(u"saved elsewhere"_qs, list);
        f().commit();
        QCOMPARE(view->lineWidget(u"rename:"_qs + uuidString(list->id())), field);
        QVERIFY(field->hasFocus());
        QTest::keyClicks(field, u"me"_qs);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(list->name(), u"New name"_qs);
        QTRY_VERIFY(view->lineWidget(u"list:"_qs + uuidString(list->id())));
    }

    // Renaming a list or a notebook whose name is longer than the field:
    // the whole name is selected, and the field shows its start.
    void renameFieldShowsTheNameFromItsStart_data()
    {
        QTest::addColumn<bool>("notebook");
        QTest::newRow("list") << false;
        QTest::newRow("notebook") << true;
    }
    void renameFieldShowsTheNameFromItsStart()
    {
        QFETCH(bool, notebook);
        const QString name = u"Quarterly planning for the marketing and finance teams, spring and summer"_qs;
        const QUuid id = notebook ? f().notebook(name)->id() : f().list(name, 0)->id();
        f().commit();
        auto view = makeView();
        QApplication::setActiveWindow(view.get());
        f().workspace().setRenamingItemID(id);
        auto *field = qobject_cast<SidebarRenameField *>(view->lineWidget(u"rename:"_qs + uuidString(id)));
        QVERIFY(field);
        QTRY_VERIFY(field->hasFocus());
        QTRY_COMPARE(field->selectedText(), name);
        // The selection covers the whole name, while the shown range tells which characters fit.
        // An end below the name's length confirms that the name really is too long, without which
        // a start at 0 would prove nothing.
        const kelvo::test::ShownRange shown = kelvo::test::shownRange(*field);
        QCOMPARE(shown.first, 0);
        QVERIFY(shown.end < name.size());
    }

    // Two ways to finish a rename besides Return. Neither throws the typed text away, Escape
    // included.
    void renameFieldCommits_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape keeps what was typed") << u"escape"_qs;
        QTest::newRow("focus loss") << u"focus"_qs;
    }
    // Tests the field in a bare window, next to a second line edit whose one purpose is to take
    // the focus away.
    void renameFieldCommits()
    {
        QFETCH(QString, how);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // 24 is the indent of the text. The 34 px checked at the end are 24 + 10, made up of a
        // left text margin of 32 and the 2 px that QLineEdit adds itself.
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
        // The spaces are expected back: the field passes on what was typed and does not trim it.
        QCOMPARE(committed.first().first().toString(), u"  typed  "_qs);
        // The text starts 24 + 10 px from the field's leading edge.
        QCOMPARE(field.textMargins().left() + 2, 34);
    }

    // Sends three drops to one list row. The foreign text and the group are refused and leave the
    // task without a list; the record payload, sent last, moves it, so the refusals are checked
    // while the task is still unfiled.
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
        QVERIFY(!dropText(row, DragPayload::group(group->id()), true));
        QVERIFY(dropText(row, DragPayload::record(task->id()), true));
        QCOMPARE(task->list(), target);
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
        // right() is the last pixel inside the button, hence the - 1: in a row 220 px wide it is
        // 215, which leaves 4 px free at the edge.
        QCOMPARE(button->geometry().right(), 220 - 4 - 1);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(extra.size(), 1);
        // The click on the extra button must not reach the row beneath it and start the main
        // action too.
        QCOMPARE(main.size(), 0);
        // The gap between the label and the extra runs the main action.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(button->x() - 10, row.height() / 2));
        QCOMPARE(main.size(), 1);
        QCOMPARE(extra.size(), 1);
    }

    void iconPicker()
    {
        SidebarIconPicker picker(u"folder"_qs);
        QCOMPARE(picker.cells().size(), 15);
        QSignalSpy chosen(&picker, &SidebarIconPicker::chosen);
        // Exactly the cell whose tool tip is the current icon's name is checked. Names are
        // compared, not positions, so this check does not depend on the order of the cells.
        for (QWidget *cell : picker.cells())
            QCOMPARE(static_cast<QAbstractButton *>(cell)->isChecked(), cell->toolTip() == u"folder"_qs);
        // Cell 1 is the folder, the icon already set: picking the current icon again still emits
        // chosen. Unlike the check above, this one and the click on cell 10 below depend on the
        // order of the cells.
        QTest::mouseClick(picker.cells()[1], Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toString(), u"folder"_qs);

        // An icon name that is not among the cells leaves them all unchecked; the picker does not
        // fall back to a default.
        SidebarIconPicker unknown(u"not.an.icon"_qs);
        for (QWidget *cell : unknown.cells())
            QVERIFY(!static_cast<QAbstractButton *>(cell)->isChecked());

        // "Change Icon…" opens the picker over the group's row; a choice is saved.
        ListGroup *group = f().group(u"Group"_qs, 0);
        f().commit();
        auto view = makeView();
        // Emits the presenter's signal directly, so the test needs no context menu. The popover is
        // then looked for among the children of the group's own line.
        Q_EMIT view->presenter().iconPickerRequested(group->id());
        auto *popover = view->lineWidget(u"group:"_qs + uuidString(group->id()))->findChild<PopoverFrame *>();
        QVERIFY(popover);
        auto *shown = popover->findChild<SidebarIconPicker *>();
        QCOMPARE(shown->current(), u"folder"_qs);
        // Cell 10 is the airplane. The group has its new icon as soon as the click returns,
        // whereas the popover may take a few event-loop turns to close.
        QTest::mouseClick(shown->cells()[10], Qt::LeftButton);
        QCOMPARE(group->iconName(), u"airplane"_qs);
        QTRY_VERIFY(!popover->isVisible());
    }

    void footer()
    {
        auto view = makeView();
        SyncStatusIndicator *indicator = view->footer()->indicator();
        QCOMPARE(indicator->accessibleName(), u"On this computer"_qs);
        QCOMPARE(indicator->toolTip(), u"iCloud sync is off — your tasks and notes stay on this computer."_qs);
        QTest::mouseClick(indicator, Qt::LeftButton);
        QVERIFY(indicator->detailPopover());
        // The monitor's status reaches the indicator and its open popover.
        const QUuid event = QUuid::createUuid();
        // The view's own monitor has sync off, so the sync states need a monitor and a footer of
        // their own. The monitor is declared first because the footer holds a pointer to it and
        // has to be destroyed before it.
        SyncMonitor cloud(true);
        SidebarFooter other(&cloud, {});
        // Both calls carry one event id: first the event is running, then it has ended with an
        // error, whose text becomes the tool tip.
        cloud.handleEvent(event, true, std::nullopt);
        QCOMPARE(other.indicator()->accessibleName(), u"Syncing…"_qs);
        cloud.handleEvent(event, false, u"Quota exceeded."_qs);
        QCOMPARE(other.indicator()->toolTip(), u"Quota exceeded."_qs);

        QTest::mouseClick(static_cast<QAbstractButton *>(view->footer()->settingsButton()), Qt::LeftButton);
        QCOMPARE(m_settingsOpened, 1);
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
        // The QVERIFY leaves just the lambda, which is enough to keep a missing alert from being
        // dereferenced.
        auto clickFirst = [dialogs] {
            DSAlert *shown = dialogs->current();
            QVERIFY(shown);
            shown->buttons().first()->click();
        };

        // Both errors are set before either alert is answered, so the second has to wait. The
        // workspace's error is shown first, and closing its alert brings up the one about the
        // file.
        f().workspace().setLastErrorMessage(u"Some changes couldn't be saved. Please try again."_qs);
        m_linkedFolders->setLastError(u"The file could not be moved."_qs);
        DSAlert *alert = dialogs->current();
        QVERIFY(alert);
        QCOMPARE(alert->title(), u"Something went wrong"_qs);
        QCOMPARE(alert->message(), u"Some changes couldn't be saved. Please try again."_qs);
        QCOMPARE(alert->buttons().size(), 1);
        QCOMPARE(alert->role(alert->buttons().first()), DSAlert::Role::cancel);
        clickFirst();
        QTRY_COMPARE(f().workspace().lastErrorMessage(), std::nullopt);
        QTRY_VERIFY(dialogs->current());
        QCOMPARE(dialogs->current()->message(), u"The file could not be moved."_qs);
        clickFirst();
        QTRY_COMPARE(m_linkedFolders->lastError(), std::nullopt);
        QTRY_VERIFY(!dialogs->current());

        f().workspace().setLastErrorMessage(u"Again."_qs);
        QVERIFY(dialogs->current());
        clickFirst();
        QTRY_VERIFY(!dialogs->current());

        // The paths need not exist: the question is built from the pending update alone and then
        // cancelled, so no file is touched. Two edits in two files give the "2 files" of the
        // title, and the message lists the files without their folders.
        LinkedFoldersState::PendingLinkUpdate pending;
        pending.sourcePath = u"/nowhere/Notes/c.md"_qs;
        pending.destinationPath = u"/nowhere/Notes/sub/c.md"_qs;
        pending.rootPath = u"/nowhere/Notes"_qs;
        pending.edits = { LinkEdit { u"/nowhere/Notes/a.md"_qs, 1, {} }, LinkEdit { u"/nowhere/Notes/b.md"_qs, 1, {} } };
        m_linkedFolders->setPendingLinkUpdate(pending);
        DSAlert *question = dialogs->current();
        QVERIFY(question);
        QCOMPARE(question->title(), u"Update links in 2 files?"_qs);
        QCOMPARE(question->message(), u"Links pointing at “c.md” exist in: a.md, b.md"_qs);
        QCOMPARE(question->defaultButton()->text(), u"Move and Update Links"_qs);
        QCOMPARE(question->role(question->button(u"Move Without Updating"_qs)), DSAlert::Role::action);
        question->cancelButton()->click();
        QTRY_VERIFY(!m_linkedFolders->pendingLinkUpdate());
    }

    // An error the workspace has before its window is shown (a store that
    // cannot be written, said at start) opens its alert once the window is
    // on screen, centred over it, not where the window was before it was
    // placed.
    void errorBeforeTheWindowShowsOpensOverIt()
    {
        f().workspace().setLastErrorMessage(u"The Kelvo data store /data/default.store cannot be written: "
                                              u"changes cannot be saved (Permission denied)"_qs);
        QWidget window;
        window.resize(560, 420);
        auto *layout = new QVBoxLayout(&window);
        auto *view = new SidebarView(environment(), &window);
        layout->addWidget(view);
        auto *dialogs = view->findChild<SidebarDialogs *>();
        // Gives the view a chance to open the alert too early. Without this turn of the event
        // loop, the check below would pass even if the opening were merely queued.
        QCoreApplication::processEvents();
        // Mapped before its window, a window manager places the alert by
        // itself (openbox: at the screen's edge, under the window).
        QVERIFY(!dialogs->current());
        // The window manager puts the window somewhere once it is shown.
        window.move(180, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(dialogs->current() && dialogs->current()->isVisible());
        const DSAlert *alert = dialogs->current();
        // The alert belongs to the window, not to the sidebar inside it, so it is the window's
        // centre that counts. QTRY is used for the position because a window manager may still be
        // moving either of them.
        QCOMPARE(alert->parentWidget(), &window);
        QTRY_COMPARE(alert->geometry().center(), window.geometry().center());
        QVERIFY(window.geometry().contains(alert->geometry()));
    }

    // A save that failed (a full disk) shows its alert; when a later try
    // stores the changes, by itself, the alert goes: it no longer says
    // anything true.
    void failedSaveAlertGoesOnceSaved()
    {
        auto view = makeView();
        auto *dialogs = view->findChild<SidebarDialogs *>();
        ModelContext &context = f().context();
        // A short interval lets the background save run well within the time QTRY waits.
        context.setAutosaveInterval(std::chrono::milliseconds(20));
        context.setAutosaveEnabled(true);
        // Makes writes to the store fail until it is set back to none. The save() below therefore
        // fails, and the workspace sets the message that the alert shows.
        f().store().container().simulateFailureForTesting(ModelContainer::SimulatedFailure::readOnly);
        f().task(u"Written while the disk was full"_qs);
        f().workspace().save();
        // A QPointer, because the alert may be deleted once it closes. The wait below accepts both
        // a deleted and a hidden alert.
        QPointer<DSAlert> alert = dialogs->current();
        QVERIFY(alert);
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        QCOMPARE(alert->message(), u"Some changes couldn't be saved. Please try again."_qs);

        // Nothing calls save() from here on: autosave has to store the pending task by itself, and
        // that success has to clear the message along with the alert.
        f().store().container().simulateFailureForTesting(ModelContainer::SimulatedFailure::none);
        QTRY_VERIFY(!context.hasChanges());
        QTRY_VERIFY(!alert || !alert->isVisible());
        QVERIFY(!dialogs->current());
        QCOMPARE(f().workspace().lastErrorMessage(), std::nullopt);
    }

    // Renaming a file that other files link to asks how to move it; each
    // answer, given with its button or with Return, does what it says to
    // the files on disk.
    void linkUpdateQuestionAnswers_data()
    {
        QTest::addColumn<QString>("answer"); // a button's text, or "Return"
        QTest::addColumn<bool>("moved");
        QTest::addColumn<bool>("linksUpdated");
        QTest::newRow("update links") << u"Move and Update Links"_qs << true << true;
        QTest::newRow("without updating") << u"Move Without Updating"_qs << true << false;
        // Return is expected to do the same as the first row, as "Move and Update Links" is the
        // question's default button.
        QTest::newRow("Return") << u"Return"_qs << true << true;
        QTest::newRow("cancel") << u"Cancel"_qs << false << false;
    }
    void linkUpdateQuestionAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, moved);
        QFETCH(bool, linksUpdated);
        QTemporaryDir disk;
        // The temporary directory may lie behind a symbolic link. With the link resolved once
        // here, the files written, the folder linked and the paths checked share one spelling.
        const QString root = QFileInfo(disk.path()).canonicalFilePath();
        const QByteArray link = "See [c](c.md).\n";
        for (const QString &name : { u"a.md"_qs, u"b.md"_qs })
            QVERIFY(kelvo::test::writeFile(root + u'/' + name, link));
        QVERIFY(kelvo::test::writeFile(root + u"/c.md"_qs, "# c\n"));
        m_linkedFolders->linkFolder(QUrl::fromLocalFile(root));
        auto view = makeView();
        auto *dialogs = view->findChild<SidebarDialogs *>();
        // A copy, so that the item found in it stays valid while rename() works on the state's own
        // folders.
        const LinkedFolder folder = m_linkedFolders->folders().constFirst();
        // Items are named without their extension: c.md is "c", and renaming it to "d" yields
        // d.md.
        const auto item = std::find_if(folder.items.cbegin(), folder.items.cend(),
            [](const FolderItem &candidate) { return candidate.name == u"c"_qs; });
        QVERIFY(item != folder.items.cend());

        // The files a.md and b.md both link to c.md, so the rename stops at the question about 2
        // files, and the answer decides what happens on disk.
        m_linkedFolders->rename(*item, u"d"_qs, folder);
        DSAlert *question = dialogs->current();
        QVERIFY(question);
        QCOMPARE(question->title(), u"Update links in 2 files?"_qs);
        if (answer == u"Return"_qs) {
            QTest::keyClick(question, Qt::Key_Return);
        } else {
            QPushButton *button = question->button(answer);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QTRY_VERIFY(!dialogs->current());
        QVERIFY(!m_linkedFolders->pendingLinkUpdate());
        QCOMPARE(QFileInfo::exists(root + u"/d.md"_qs), moved);
        QCOMPARE(QFileInfo::exists(root + u"/c.md"_qs), !moved);
        // If the file moves without an update, the old text stays and still names c.md. Cancelling
        // leaves the text as it was too, but with c.md still in place.
        for (const QString &name : { u"a.md"_qs, u"b.md"_qs })
            QCOMPARE(kelvo::test::readFile(root + u'/' + name), linksUpdated ? QByteArray("See [c](d.md).\n") : link);
    }

    // A long notebook: widgets only near the visible part, wherever the
    // column is scrolled, with spare rows reused rather than piling up.
    void longColumnPlacesLinesNearTheView()
    {
        const QList<Note *> notes = seedLongNotebook(400);
        auto view = makeView();
        const QList<SidebarEntry> &entries = view->presenter().entries();
        QVERIFY(entries.size() > 400);
        QScrollBar *bar = view->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // A scroll range ends where the last pixel of the content meets the bottom of the view, so
        // the content is the maximum plus one view high. This shows that the column has its full
        // height although most lines have no widget.
        QCOMPARE(view->scrollArea()->widget()->height(), bar->maximum() + view->scrollArea()->viewport()->height());
        checkPlacedRun(*view);
        QVERIFY(!view->lineWidget(entries.last().key));
        // Jumps over long distances, to the very end and back to the top. The 7 px keep one stop
        // from being an even fraction of the range. The check follows setValue() directly, so
        // lines have to be placed during the scroll itself.
        for (int value : { bar->maximum() / 3, bar->maximum() / 2 + 7, bar->maximum(), 0 }) {
            bar->setValue(value);
            checkPlacedRun(*view);
        }
        bar->setValue(bar->maximum());
        QVERIFY(view->lineWidget(entries.last().key));
        QVERIFY(!view->lineWidget(entries.first().key));
        // Scrolled through line by line, the rows were taken from the spares.
        for (int value = 0; value <= bar->maximum(); value += 17)
            bar->setValue(value);
        // Counts the lines that have a widget now. Rows left over from scrolling are also children
        // of the column, so the check below bounds them: with 40 lines placed, fewer than 80 row
        // widgets may exist in total.
        qsizetype placed = 0;
        for (const SidebarEntry &entry : entries)
            placed += view->lineWidget(entry.key) ? 1 : 0;
        QVERIFY(view->scrollArea()->widget()->findChildren<SidebarDropRow *>().size() < 2 * placed);

        // A taller window places more lines.
        view->resize(220, 1100);
        QTRY_VERIFY(view->scrollArea()->viewport()->height() > 900);
        checkPlacedRun(*view);

        // Folding the notebook from the end of the column: the column shrinks
        // to what is left, every remaining line is placed; unfolding brings
        // the notes back from the top.
        bar->setValue(bar->maximum());
        const QString notebookKey = u"notebook:"_qs + uuidString(notes.first()->notebook()->id());
        view->presenter().activate(*view->presenter().entry(notebookKey));
        QTRY_VERIFY(view->presenter().entries().size() < 20);
        // The few lines left fit into the view, now 1100 px high, so the scroll range shrinks to
        // nothing and the old position at the end has to fall back to 0.
        QCOMPARE(bar->value(), 0);
        for (const SidebarEntry &entry : view->presenter().entries())
            QVERIFY(view->lineWidget(entry.key));
        checkPlacedRun(*view);
        view->presenter().activate(*view->presenter().entry(notebookKey));
        QTRY_VERIFY(view->presenter().entries().size() > 400);
        QVERIFY(bar->maximum() > 0);
        checkPlacedRun(*view);
    }

    // Lines far from the view change while they have no widget; scrolled
    // to, they show what they are now, and the column's height follows.
    void offscreenChangesShowWhenScrolledTo()
    {
        QList<Note *> notes = seedLongNotebook(300);
        auto view = makeView();
        QScrollBar *bar = view->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        Note *last = notes.last();
        QVERIFY(!view->lineWidget(noteKey(last)));
        const int height = view->scrollArea()->widget()->height();
        // Taken from a smart list's row, as that one is in view. The last height check relies on
        // note rows being just as high.
        const int rowHeight = view->lineWidget(u"smart:today"_qs)->height();

        last->setTitle(u"Note 9999 renamed"_qs);
        Note *added = f().note(u"Note 10000"_qs, last->notebook());
        notes.first()->setDeletedAt(f().now());
        f().commit();
        // One note was added and one deleted, while the retitled one still takes up one line, so
        // the height has to be exactly what it was.
        QCOMPARE(view->scrollArea()->widget()->height(), height);
        QVERIFY(!view->lineWidget(noteKey(notes.first())));
        checkPlacedRun(*view);

        auto *row = qobject_cast<SidebarDropRow *>(view->scrollToLine(noteKey(last)));
        QVERIFY(row);
        QCOMPARE(row->rowView()->row().label, u"Note 9999 renamed"_qs);
        row = qobject_cast<SidebarDropRow *>(view->scrollToLine(noteKey(added)));
        QVERIFY(row);
        QCOMPARE(row->rowView()->row().label, u"Note 10000"_qs);
        checkPlacedRun(*view);

        f().note(u"Note 10001"_qs, last->notebook());
        f().commit();
        // One more line adds its own height and the 3 px gap to its neighbour.
        QCOMPARE(view->scrollArea()->widget()->height(), height + rowHeight + 3);
        checkPlacedRun(*view);
    }

    // A line scrolled into view is a full line: a click selects it, the
    // selection shows, and a rename of a line out of view brings its field
    // into view with the focus.
    void selectAndRenameFarLines()
    {
        QList<Note *> notes = seedLongNotebook(300);
        auto view = makeView();
        QApplication::setActiveWindow(view.get());
        QScrollBar *bar = view->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        Note *far = notes[250];
        auto *row = qobject_cast<SidebarDropRow *>(view->scrollToLine(noteKey(far)));
        QVERIFY(row);
        // The whole line has to be in view, not just a part: its bottom pixel lies above the first
        // pixel below the viewport.
        QVERIFY(row->y() >= bar->value() && row->geometry().bottom() < bar->value() + view->scrollArea()->viewport()->height());
        QTest::mouseClick(row->rowView(), Qt::LeftButton, {}, row->rowView()->rect().center());
        QCOMPARE(f().workspace().selection(), WorkspaceSelection::note(far->id()));
        QVERIFY(row->rowView()->row().isSelected);

        bar->setValue(0);
        Note *other = notes[200];
        QVERIFY(!view->lineWidget(u"rename:"_qs + uuidString(other->id())));
        // The note's line has no widget at this point, as the column was just scrolled back to the
        // top. Starting the rename has to scroll there and create the field.
        f().workspace().setRenamingItemID(other->id());
        QTRY_VERIFY(view->lineWidget(u"rename:"_qs + uuidString(other->id())));
        auto *field = qobject_cast<SidebarRenameField *>(view->lineWidget(u"rename:"_qs + uuidString(other->id())));
        QVERIFY(field);
        QVERIFY(field->y() >= bar->value());
        QVERIFY(field->geometry().bottom() < bar->value() + view->scrollArea()->viewport()->height());
        QTRY_VERIFY(field->hasFocus());
        // The clicked row held the focus until the field took it, so its line may still have a
        // widget about 50 lines away from the visible run.
        checkPlacedRun(*view, { noteKey(far) });
        // The field keeps its widget while the column scrolls away from it.
        bar->setValue(0);
        // The same widget has to survive, since it holds the focus and the text being typed; a new
        // one would start again from the stored title.
        QCOMPARE(view->lineWidget(u"rename:"_qs + uuidString(other->id())), field);
        field->setText(u"Renamed far away"_qs);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(other->title(), u"Renamed far away"_qs);
    }

    // Down walks the lines in order beyond the visible part, scrolling each
    // one into view; Up walks back. (Tab does not: the lines are one stop of
    // the window's Tab order, see tst_keyboard.)
    void arrowsWalkPastTheView()
    {
        seedLongNotebook(100);
        auto view = makeView();
        QApplication::setActiveWindow(view.get());
        const QList<SidebarEntry> &entries = view->presenter().entries();
        QScrollBar *bar = view->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        auto *first = qobject_cast<SidebarDropRow *>(view->lineWidget(entries.first().key));
        // The focus sits on the row view inside the drop row, not on the drop row itself. That is
        // why focusedKey looks at the focus widget's parent.
        first->rowView()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(first->rowView()->hasFocus());
        qsizetype at = 0;
        // Gives an empty string if the focus is not inside an item row, for example on a section
        // header, which takes the focus itself. The loop below compares headers by widget for that
        // reason.
        const auto focusedKey = [&]() -> QString {
            QWidget *focus = QApplication::focusWidget();
            auto *row = focus ? qobject_cast<SidebarDropRow *>(focus->parentWidget()) : nullptr;
            return row ? row->entry().key : QString();
        };
        // Mirrors which lines the arrow keys stop at: item rows, and headers that have an action.
        // The others are stepped over, so one key press can move the index by more than 1.
        const auto takesFocus = [&](qsizetype index) {
            return entries[index].isItemRow()
                || (entries[index].kind == SidebarEntry::Kind::header && entries[index].header.hasAction);
        };
        // 60 steps are enough to leave the visible part, which the check after the loop confirms,
        // and with 100 notes seeded the index stays inside the entries.
        for (int step = 0; step < 60; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            do
                ++at;
            while (!takesFocus(at));
            if (entries[at].isItemRow())
                QCOMPARE(focusedKey(), entries[at].key);
            else
                QCOMPARE(QApplication::focusWidget(), view->lineWidget(entries[at].key));
            QWidget *line = view->lineWidget(entries[at].key);
            QVERIFY(line->y() >= bar->value());
            QVERIFY(line->geometry().bottom() < bar->value() + view->scrollArea()->viewport()->height());
        }
        QVERIFY(bar->value() > 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        do
            --at;
        while (!takesFocus(at));
        QCOMPARE(focusedKey(), entries[at].key);
    }

    // Needs the workspace but no sidebar view. The size is compared exactly, so a change to the
    // button's look that alters its size hint shows up here.
    void newItemButton()
    {
        NewItemButton button(f().workspace());
        QCOMPARE(button.accessibleName(), u"New item"_qs);
        QCOMPARE(button.sizeHint(), QSize(46, 26));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included by hand
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestSidebarView)
#include "tst_sidebarview.moc"
