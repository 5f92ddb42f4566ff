/*
 * Checks view backgrounds from storage to screen: how a stored id resolves to a colour, a built-in
 * background or an own photo, how photos are decoded and cached, and how a choice or an import is
 * saved. Tests seed the fixture's store and commit it, then act through BackgroundChoice or the
 * picker and read the records back, at times after reopening the store. A list keeps its
 * background in its own field, while other scopes use records found by key. Widgets are given time
 * to follow the store, whereas saved records are checked at once.
 */
#include "../../KelvoState/TaskViews/BackgroundFixture.h"
#include "DesignSystem/DSAlert.h"
#include "KelvoState/TaskViews/BackgroundChoice.h"
#include "KelvoViews/TaskViews/BackgroundPickerView.h"
#include "KelvoViews/TaskViews/BackgroundSwatchButton.h"
#include "KelvoState/TaskViews/BackgroundPhotoStore.h"
#include "KelvoViews/TaskViews/WorkspaceBackground.h"
#include "PersistenceKit/ModelContainer.h"

#include <QApplication>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTest>

using namespace kelvo;
using namespace kelvo::test;

namespace {

using Kind = WorkspaceBackground::Resolved::Kind;

// `jpeg` with an Exif orientation tag (1 to 8) inserted after its start marker.
QByteArray withOrientation(const QByteArray &jpeg, quint8 orientation)
{
    // The arrays hold zero bytes, so their lengths are passed explicitly; without them QByteArray
    // would stop at the first zero. The one entry has a four-byte value field, and a big-endian
    // SHORT sits in its first two bytes, so the orientation goes into the second.
    const QByteArray tiff = QByteArray("MM\0\x2A\0\0\0\x08", 8) // big-endian header, first directory at 8
        + QByteArray("\0\x01", 2) // one entry
        + QByteArray("\x01\x12\0\x03\0\0\0\x01", 8) // Orientation, SHORT, count 1
        + QByteArray(1, '\0') + QByteArray(1, char(orientation)) + QByteArray(2, '\0')
        + QByteArray(4, '\0'); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two bytes but not the marker. Here that is 6 + 26 + 2 =
    // 34, written high byte first as 0x00 0x22.
    const int length = int(payload.size()) + 2;
    const QByteArray segment
        = QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
    // The first two bytes are the JPEG start marker, which has to stay in front; the new segment
    // goes directly behind it.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A photo whose top quarter is red and the rest blue, as JPEG.
QByteArray bandedJpeg(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The band is what makes orientation visible: after decoding, the edge that holds red tells
    // which way the picture was turned. For a height of 4000 it covers rows 0 to 999.
    for (int y = 0; y < size.height() / 4; ++y)
        std::fill_n(reinterpret_cast<QRgb *>(image.scanLine(y)), size.width(), qRgb(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// The ids of the picker's selected swatches and tiles ("default", "own
// photo" for those two).
QStringList selectedChoices(const BackgroundPickerView &picker)
{
    // Collects every selected swatch, not just the first, so that a stale ring next to the right
    // one makes the comparison fail.
    QStringList selected;
    for (const BackgroundSwatchButton *swatch : picker.swatches()) {
        if (!swatch->isSelected())
            continue;
        using K = BackgroundSwatchButton::Kind;
        selected.append(swatch->kind() == K::defaultSwatch ? QStringLiteral("default")
                : swatch->kind() == K::ownPhotoTile        ? QStringLiteral("own photo")
                                                           : swatch->backgroundID().value_or(QString()));
    }
    return selected;
}

// Gives null when no swatch has the id. A swatch without any id never matches, since an empty
// optional does not equal a string, not even an empty one.
BackgroundSwatchButton *swatch(const BackgroundPickerView &picker, const QString &id)
{
    for (BackgroundSwatchButton *swatch : picker.swatches()) {
        if (swatch->backgroundID() == id)
            return swatch;
    }
    return nullptr;
}

// JPEG is lossy, so the colour is tested with margins instead of for an exact 255, 0, 0. The blue
// part fails on both conditions.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qBlue(pixel) < 60;
}

} // namespace

class TestViewBackgrounds : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackgroundFixture> m_fixture;
    // Asks the fixture on each call instead of keeping a reference, so the context is also the
    // current one after reopen().
    ModelContext &context() { return m_fixture->context(); }

private Q_SLOTS:
    // Runs before the first fixture is created, so the standard locations already point to Qt's
    // test directories and the user's own data stays untouched.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { m_fixture = std::make_unique<BackgroundFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // What a scope's background resolves to, from what the store holds.
    // `views` are "key=id@minutes ago"; `photos` are "name=png|junk|none".
    void resolution_data()
    {
        QTest::addColumn<QString>("scope"); // none, inbox, today, tag, list, gone list
        QTest::addColumn<QString>("listBackground"); // "" for none
        QTest::addColumn<QStringList>("views");
        QTest::addColumn<QStringList>("photos");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("builtIn");

        // A fresh photo name per row: the photo cache lives as long as the process.
        QString p;
        // The lambda both stores and returns the name, so the rows below can use `p` after a bare
        // fresh(). Only static fixture functions can be used here: Qt Test runs a data function
        // before init(), while m_fixture is still null.
        const auto fresh = [&p] { return p = BackgroundFixture::uniqueName(); };
        QTest::newRow("no scope: content colour whatever is stored")
            << "none" << "" << QStringList { "today=sage@0" } << QStringList() << int(Kind::contentColor) << "";
        QTest::newRow("nothing chosen") << "today" << "" << QStringList() << QStringList() << int(Kind::windowColor) << "";
        QTest::newRow("smart view colour") << "inbox" << "" << QStringList { "inbox=clay@0", "today=mist@0" }
                                          << QStringList() << int(Kind::builtIn) << "clay";
        // The number after @ is an age, so the smaller one is the newer record: lake, one minute
        // old, beats mist, five minutes old.
        QTest::newRow("later record wins") << "today" << "" << QStringList { "today=lake@1", "today=mist@5" }
                                          << QStringList() << int(Kind::builtIn) << "lake";
        // The ids are swapped against the row above and the ages stay, so the result cannot come
        // from an order among the ids.
        QTest::newRow("later record wins, inserted first")
            << "today" << "" << QStringList { "today=mist@1", "today=lake@5" } << QStringList() << int(Kind::builtIn)
            << "mist";
        QTest::newRow("tag key") << "tag" << "" << QStringList { "tag:work=olive@0", "today=mist@0" }
                                << QStringList() << int(Kind::builtIn) << "olive";
        // Resolving translates a retired id to its successor. The picker compares exact ids
        // instead, and so shows nothing selected for the same stored value.
        QTest::newRow("retired id mapped") << "today" << "" << QStringList { "today=meadow@0" } << QStringList()
                                          << int(Kind::builtIn) << "field";
        QTest::newRow("unknown id") << "today" << "" << QStringList { "today=nope@0" } << QStringList()
                                   << int(Kind::windowColor) << "";
        QTest::newRow("list uses its own field") << "list" << "stone" << QStringList { "inbox=clay@0" }
                                                << QStringList() << int(Kind::builtIn) << "stone";
        // A list does not fall back to the record of another view: with its own field unset it
        // gets the plain window colour.
        QTest::newRow("list without a background ignores view records")
            << "list" << "" << QStringList { "inbox=clay@0", "today=clay@0" } << QStringList()
            << int(Kind::windowColor) << "";
        // The scope names a list id that no record has, as for a view still open after its list
        // was deleted.
        QTest::newRow("deleted list") << "gone list" << "" << QStringList { "inbox=clay@0" } << QStringList()
                                     << int(Kind::windowColor) << "";
        fresh();
        QTest::newRow("own photo") << "today" << "" << QStringList { "today=photo:" + p + "@0" }
                                  << QStringList { p + "=png" } << int(Kind::photo) << "";
        fresh();
        QTest::newRow("own photo of a list")
            << "list" << "photo:" + p << QStringList() << QStringList { p + "=png" } << int(Kind::photo) << "";
        fresh();
        // Everything after the first "photo:" is the name, further colons included; splitting at
        // the last colon would look for "a.jpg" and find nothing.
        QTest::newRow("name with colons") << "today" << "" << QStringList { "today=photo:" + p + ":a.jpg@0" }
                                         << QStringList { p + ":a.jpg=png" } << int(Kind::photo) << "";
        fresh();
        // The photo that is stored has one more letter in its name, so a match by prefix would
        // wrongly find it.
        QTest::newRow("missing photo") << "today" << "" << QStringList { "today=photo:" + p + "@0" }
                                      << QStringList { p + "x=png" } << int(Kind::windowColor) << "";
        fresh();
        // The photo exists and decodes, but "Photo:" is not recognised as the prefix. The id then
        // counts as unknown and gives the window colour.
        QTest::newRow("prefix is case-sensitive") << "today" << "" << QStringList { "today=Photo:" + p + "@0" }
                                                 << QStringList { p + "=png" } << int(Kind::windowColor) << "";
        fresh();
        // A record can exist without its image data. That, like data that does not decode in the
        // row below, ends in the window colour and not in an empty photo.
        QTest::newRow("photo without bytes") << "today" << "" << QStringList { "today=photo:" + p + "@0" }
                                            << QStringList { p + "=none" } << int(Kind::windowColor) << "";
        fresh();
        QTest::newRow("bytes that do not decode") << "today" << "" << QStringList { "today=photo:" + p + "@0" }
                                                 << QStringList { p + "=junk" } << int(Kind::windowColor) << "";
        QTest::newRow("empty name without a photo")
            << "today" << "" << QStringList { "today=photo:@0" } << QStringList() << int(Kind::windowColor) << "";
    }
    void resolution()
    {
        QFETCH(QString, scope);
        QFETCH(QString, listBackground);
        QFETCH(QStringList, views);
        QFETCH(QStringList, photos);
        QFETCH(int, kind);
        QFETCH(QString, builtIn);

        // The list is created for every row, whatever the scope, so the rows for other scopes also
        // show that a list's presence does not matter to them.
        TaskList *list = m_fixture->list(QStringLiteral("Home"),
            listBackground.isEmpty() ? std::nullopt : std::optional(listBackground));
        for (const QString &view : views) {
            // The key ends at the first = and the id at the last @. For "tag:work=olive@0" these
            // are 8 and 14, so the id is the 5 characters from 9, "olive", and the age is 0.
            const qsizetype equals = view.indexOf(u'='), at = view.lastIndexOf(u'@');
            m_fixture->viewBackground(view.left(equals), view.mid(equals + 1, at - equals - 1), view.mid(at + 1).toInt());
        }
        for (const QString &photo : photos) {
            // Cut at the last = here, as the state after it is one of three fixed words and
            // contains none.
            const qsizetype equals = photo.lastIndexOf(u'=');
            const QString bytes = photo.mid(equals + 1);
            m_fixture->photo(photo.left(equals),
                bytes == u"png"      ? std::optional(BackgroundFixture::imageBytes())
                    : bytes == u"junk" ? std::optional(QByteArray("not an image"))
                                       : std::nullopt);
        }
        m_fixture->commit();

        // The first branch is written as an optional so that the whole chain has that type; the
        // other scopes convert to it. "gone list" falls through to a random UUID.
        const std::optional<TaskScope> taskScope = scope == u"none" ? std::optional<TaskScope>()
            : scope == u"inbox"                                      ? TaskScope::inbox()
            : scope == u"today"                                      ? TaskScope::today()
            : scope == u"tag"                                        ? TaskScope::tag(QStringLiteral("work"))
            : scope == u"list"                                       ? TaskScope::list(list->id())
                                                                     : TaskScope::list(QUuid::createUuid());
        WorkspaceBackground view(taskScope, context());
        QCOMPARE(int(view.resolved().kind), kind);
        // Both halves of the result are checked: the built-in background is set for the builtIn
        // kind alone, and the photo is non-null for the photo kind alone, so no kind carries
        // leftovers of another.
        QCOMPARE(view.resolved().background ? view.resolved().background->id() : QString(), builtIn);
        QCOMPARE(view.resolved().photo.isNull(), kind != int(Kind::photo));
    }

    // The view follows the store: a choice made anywhere shows at once.
    void redrawsWhenTheStoreChanges()
    {
        TaskList *list = m_fixture->list(QStringLiteral("Home"));
        m_fixture->commit();
        WorkspaceBackground view(TaskScope::list(list->id()), context());
        QCOMPARE(view.resolved().kind, Kind::windowColor);
        // Nothing is committed after this change or the deletion below: the view has to react to
        // the context itself. QTRY_COMPARE keeps the event loop running while it waits, so the
        // update may arrive in a later turn.
        list->setBackgroundID(QStringLiteral("sage"));
        QTRY_COMPARE(view.resolved().kind, Kind::builtIn);
        QCOMPARE(view.currentBackgroundID(), QStringLiteral("sage"));
        context().deleteRecord(list);
        QTRY_COMPARE(view.resolved().kind, Kind::windowColor);
    }

    // An own photo covers the view under a black layer that follows the
    // appearance; switching it only repaints, the decoded photo stays.
    void ownPhotoIsDimmedByAppearance()
    {
        const QString name = BackgroundFixture::uniqueName();
        m_fixture->photo(name, BackgroundFixture::imageBytes({ 300, 100 }));
        m_fixture->viewBackground(QStringLiteral("today"), BackgroundPhotoStore::photoID(name));
        m_fixture->commit();
        WorkspaceBackground view(TaskScope::today(), context());
        // Covering 120 by 200 with a 300 by 100 photo takes a scale of 2, the larger of 0.4 and 2.
        // That gives 600 by 200, of which 240 pixels are cut off on either side.
        view.resize(120, 200); // taller than the photo's shape: cropped at the sides
        // A QImage or QPixmap gets another cache key when it is created anew or altered, so an
        // equal key at the end shows that the photo was not decoded again.
        const qint64 decoded = view.resolved().photo.cacheKey();

        // Switches the appearance through the palette alone, with a dark window and white text or
        // the reverse, then paints the view and reads the pixel in its middle.
        const auto centre = [&view](bool dark) {
            QPalette palette;
            palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(250, 250, 250));
            palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
            view.setPalette(palette);
            return view.grab().toImage().pixelColor(60, 100);
        };
        // Black laid over a channel of 255 with opacity d leaves 255 * (1 - d). One step of
        // tolerance allows for rounding while painting.
        QVERIFY(qAbs(centre(false).red() - 255 * (1 - WorkspaceBackground::lightPhotoDimming)) <= 1);
        QVERIFY(qAbs(centre(true).red() - 255 * (1 - WorkspaceBackground::darkPhotoDimming)) <= 1);
        QCOMPARE(view.resolved().photo.cacheKey(), decoded);
    }

    // Photos come back upright and at most 2400 pixels on a side, with one
    // pixel per point.
    void downsampledDecode_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation"); // 0: no tag
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QPoint>("redPixel");
        QTest::addColumn<QPoint>("bluePixel");

        // The longer side sets the scale: 2400 / 6000 = 0.4, so 4000 becomes 1600. The red band
        // shrinks to rows 0 to 399, which puts y = 10 inside it and y = 1590 far outside.
        QTest::newRow("large, no tag") << QSize(6000, 4000) << 0 << QSize(2400, 1600) << QPoint(1200, 10)
                                       << QPoint(1200, 1590);
        // Turning clockwise by a quarter brings the top edge to the right, so red lies at x = 1200
        // to 1599. The expected size is also swapped, as it is that of the upright picture.
        QTest::newRow("large, rotated a quarter clockwise")
            << QSize(6000, 4000) << 6 << QSize(1600, 2400) << QPoint(1590, 1200) << QPoint(10, 1200);
        // Below the limit nothing is scaled, up or down. Upside down, the 150 red rows end up at
        // the bottom, from y = 450.
        QTest::newRow("small, upside down") << QSize(800, 600) << 3 << QSize(800, 600) << QPoint(400, 590)
                                            << QPoint(400, 10);
    }
    void downsampledDecode()
    {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(QSize, expected);
        QFETCH(QPoint, redPixel);
        QFETCH(QPoint, bluePixel);

        QByteArray bytes = bandedJpeg(stored);
        // Orientation 0 leaves the file without any Exif segment, which must decode as upright.
        if (orientation)
            bytes = withOrientation(bytes, quint8(orientation));
        const QImage image = BackgroundPhotoStore::downsampledImage(bytes);
        QCOMPARE(image.size(), expected);
        QCOMPARE(image.devicePixelRatio(), 1.0);
        QVERIFY(isRed(image.pixel(redPixel)));
        QVERIFY(!isRed(image.pixel(bluePixel)));
    }

    // One decode per photo while it stays cached; the cache holds eight
    // photos and is asked before the records.
    void photoCache()
    {
        QList<BackgroundPhoto *> photos;
        QStringList ids;
        // Nine photos are one more than the cache holds, so loading them all forces at least one
        // out.
        for (int i = 0; i < 9; ++i) {
            const QString name = BackgroundFixture::uniqueName();
            photos.append(m_fixture->photo(name));
            ids.append(BackgroundPhotoStore::photoID(name));
        }
        m_fixture->commit();

        const QImage first = BackgroundPhotoStore::image(ids[0], photos);
        QVERIFY(!first.isNull());
        // No records are passed, so the image can come from nowhere but the cache; the equal key
        // shows it is the same decoded image.
        QCOMPARE(BackgroundPhotoStore::image(ids[0], {}).cacheKey(), first.cacheKey());

        // The first id is already cached and the rest are decoded from their records. The last one
        // loaded must remain, whichever photo had to make room for it.
        for (const QString &id : std::as_const(ids))
            QVERIFY(!BackgroundPhotoStore::image(id, photos).isNull());
        QCOMPARE(BackgroundPhotoStore::cachedCount(), BackgroundPhotoStore::cacheLimit);
        QVERIFY(BackgroundPhotoStore::isCached(ids.last()));

        // Deleting has to clear the cache as well as the record. Since the cache is asked first, a
        // leftover entry would keep showing a photo that is gone.
        BackgroundPhotoStore::deletePhoto(ids.last(), context());
        QVERIFY(!BackgroundPhotoStore::isCached(ids.last()));
        // The id is "photo:" plus the name; cutting its 6 characters leaves the name the records
        // use.
        QVERIFY(!m_fixture->photoNames().contains(ids.last().mid(6)));
        // Neither the cache nor a record can supply the image now, and the answer is a null image.
        QVERIFY(BackgroundPhotoStore::image(ids.last(), {}).isNull());
        QVERIFY(!context().hasChanges());
    }

    // A choice is stored where the view reads it, and saved at once.
    void selectStoresTheChoice_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("listBackground");

        QTest::newRow("list: its own field, no record") << "list" << true << QStringList() << "mist";
        QTest::newRow("tag: a record under tag:x") << "tag" << true << QStringList { "tag:x=mist" } << "";
        QTest::newRow("smart view: a record under its key") << "upcoming" << true << QStringList { "upcoming=mist" } << "";
        // For a list that no longer exists, select() returns false. It must not make up a view
        // record for it, nor touch the list that is still there.
        QTest::newRow("deleted list: nothing") << "gone list" << false << QStringList() << "";
    }
    void selectStoresTheChoice()
    {
        QFETCH(QString, scope);
        QFETCH(bool, stored);
        QFETCH(QStringList, records);
        QFETCH(QString, listBackground);

        // The id is kept instead of the list pointer, because the store is reopened below and the
        // list is then fetched again from the new context.
        const QUuid listID = m_fixture->list(QStringLiteral("Home"))->id();
        m_fixture->commit();
        const TaskScope taskScope = scope == u"list" ? TaskScope::list(listID)
            : scope == u"tag"                        ? TaskScope::tag(QStringLiteral("x"))
            : scope == u"upcoming"                   ? TaskScope::upcoming()
                                                     : TaskScope::list(QUuid::createUuid());
        QCOMPARE(BackgroundChoice::select(taskScope, QStringLiteral("mist"), context()), stored);
        QVERIFY(!context().hasChanges());

        // Reading after a reopen shows what was really written, not what the old context still
        // held in memory.
        m_fixture->reopen();
        QCOMPARE(m_fixture->viewBackgrounds(), records);
        const QList<TaskList *> lists = context().fetch<TaskList>();
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.first()->backgroundID().value_or(QString()), listBackground);
    }

    // A replaced own photo goes only once no view and no list holds it.
    void replacedPhotoIsDeletedWhenUnused()
    {
        // `shared` is used by the inbox and by the list, `other` by today alone. The steps below
        // release these uses one at a time and count the photos that remain.
        const QString shared = BackgroundFixture::uniqueName(), other = BackgroundFixture::uniqueName();
        const QString sharedID = BackgroundPhotoStore::photoID(shared), otherID = BackgroundPhotoStore::photoID(other);
        m_fixture->photo(shared);
        m_fixture->photo(other);
        TaskList *list = m_fixture->list(QStringLiteral("Home"), sharedID);
        // Two records of one key, both with the photo: the choice replaces both.
        m_fixture->viewBackground(QStringLiteral("inbox"), sharedID, 5);
        m_fixture->viewBackground(QStringLiteral("inbox"), sharedID, 1);
        m_fixture->viewBackground(QStringLiteral("today"), otherID);
        m_fixture->commit();

        BackgroundChoice::select(TaskScope::inbox(), QStringLiteral("sage"), context());
        QCOMPARE(m_fixture->photoNames().size(), 2); // the list still uses it
        // Here the old and the new choice are the same photo. It must survive being replaced by
        // itself, although no other view uses it.
        BackgroundChoice::select(TaskScope::today(), otherID, context()); // chosen again
        QCOMPARE(m_fixture->photoNames().size(), 2);
        // This removes the last use of `shared`, the inbox having let go of it before, so the
        // photo is deleted now and `other` stays.
        BackgroundChoice::select(TaskScope::list(list->id()), std::nullopt, context());
        QCOMPARE(m_fixture->photoNames(), QStringList { other });
        // A retired id is stored as it was given; translating it is left to the resolving side. It
        // also replaces the last use of `other`, so no photo is left.
        BackgroundChoice::select(TaskScope::today(), QStringLiteral("meadow"), context());
        QCOMPARE(m_fixture->photoNames(), QStringList());
        QVERIFY(!context().hasChanges());
        // The inbox began with two records and ends with one, so choosing also tidies up
        // duplicates of a key.
        QCOMPARE(m_fixture->viewBackgrounds(), (QStringList { "inbox=sage", "today=meadow" }));
    }

    // The picker shows what is stored, with exact ids: the ring follows a
    // click at once and a retired id selects nothing.
    void pickerShowsTheStoredChoice_data()
    {
        QTest::addColumn<QString>("stored"); // "" for none
        QTest::addColumn<QStringList>("selected");

        QTest::newRow("nothing: default") << "" << QStringList { "default" };
        QTest::newRow("colour") << "clay" << QStringList { "clay" };
        QTest::newRow("image") << "night" << QStringList { "night" };
        // The picker does not translate "meadow" to "field" as the view does, so no swatch has a
        // ring.
        QTest::newRow("retired id: none") << "meadow" << QStringList();
        // No photo record exists here, and the view would show the window colour. The tile is
        // selected all the same, because the picker goes by the stored id.
        QTest::newRow("missing own photo: its tile") << "photo:gone" << QStringList { "own photo" };
    }
    void pickerShowsTheStoredChoice()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, selected);
        if (!stored.isEmpty())
            m_fixture->viewBackground(QStringLiteral("tag:x"), stored);
        m_fixture->commit();

        BackgroundPickerView picker(TaskScope::tag(QStringLiteral("x")), context());
        // 18 swatches in all: the default first in the sum, 6 and 10 built-in ones, and the
        // own-photo tile.
        QCOMPARE(picker.swatches().size(), 1 + 6 + 10 + 1);
        QCOMPARE(picker.title(), QStringLiteral("Background for this view"));
        QCOMPARE(selectedChoices(picker), selected);

        QTest::mouseClick(swatch(picker, QStringLiteral("sage")), Qt::LeftButton);
        // The record is there directly after the click, while the ring below may take another turn
        // of the event loop, as it follows the store.
        QCOMPARE(m_fixture->viewBackgrounds(), QStringList { "tag:x=sage" });
        QVERIFY(!context().hasChanges());
        QTRY_COMPARE(selectedChoices(picker), QStringList { "sage" });
        QVERIFY(swatch(picker, QStringLiteral("sage"))->isChecked());
    }

    // A list's picker writes into the list; once the list is gone it says so
    // and stores nothing.
    void pickerOfAListWhoseListGoes()
    {
        TaskList *list = m_fixture->list(QStringLiteral("Home"), QStringLiteral("olive"));
        m_fixture->commit();
        BackgroundPickerView picker(TaskScope::list(list->id()), context());
        QCOMPARE(picker.title(), QStringLiteral("List background"));
        QCOMPARE(selectedChoices(picker), QStringList { "olive" });

        QTest::mouseClick(swatch(picker, QStringLiteral("beach")), Qt::LeftButton);
        QCOMPARE(list->backgroundID(), QStringLiteral("beach"));
        QCOMPARE(m_fixture->viewBackgrounds(), QStringList());

        context().deleteRecord(list);
        m_fixture->commit();
        // The scope still names the deleted list, and the picker falls back to the general title
        // and the default swatch.
        QTRY_COMPARE(picker.title(), QStringLiteral("Background for this view"));
        QCOMPARE(selectedChoices(picker), QStringList { "default" });
        // The click must not turn into a view record: the choice is refused because the list
        // cannot be found, and the context stays without changes.
        QTest::mouseClick(swatch(picker, QStringLiteral("sage")), Qt::LeftButton);
        QCOMPARE(m_fixture->viewBackgrounds(), QStringList());
        QVERIFY(!context().hasChanges());
    }

    // The own-photo tile imports through a file dialog; a refused file is
    // explained in a message box.
    void pickerImportsAPhoto()
    {
        BackgroundPickerView picker(TaskScope::inbox(), context());
        // The own-photo tile is the last of the swatches. Clicking it creates the file dialog,
        // which does not exist as an importer to emit from before that.
        BackgroundSwatchButton *ownPhoto = picker.swatches().last();
        QTest::mouseClick(ownPhoto, Qt::LeftButton);
        QVERIFY(picker.photoImporter());
        // Emitting the dialog's signal stands for the user picking a file, so the test does not
        // depend on the native dialog. Qt signals are public, which allows this from outside.
        Q_EMIT picker.photoImporter()->fileSelected(
            m_fixture->writeFile(QStringLiteral("p.png"), BackgroundFixture::imageBytes()));
        QCOMPARE(m_fixture->photoNames().size(), 1);
        QTRY_COMPARE(selectedChoices(picker), QStringList { "own photo" });
        QVERIFY(!picker.importMessage());

        // The same dialog delivers a text file next. The message has to name the file, and the
        // photo imported before must stay, so the count is still 1.
        Q_EMIT picker.photoImporter()->fileSelected(m_fixture->writeFile(QStringLiteral("t.txt"), "text"));
        QVERIFY(picker.importMessage());
        QVERIFY(picker.importMessage()->message().contains(QStringLiteral("t.txt")));
        QCOMPARE(m_fixture->photoNames().size(), 1);
        // Closes the dialog so that no open window is left behind when the picker is destroyed.
        picker.photoImporter()->close();
    }

    // An imported photo is stored as it is, under a fresh upper-case UUID,
    // and replaces the view's previous own photo.
    void importSelectsThePhoto()
    {
        const TaskScope scope = TaskScope::tag(QStringLiteral("x"));
        const QByteArray bytes = BackgroundFixture::imageBytes({ 64, 48 }, "JPG");
        const QString file = m_fixture->writeFile(QStringLiteral("beach.jpg"), bytes);

        // The return value is an optional failure, so an empty one means that the import worked.
        QVERIFY(!BackgroundChoice::importPhoto(scope, file, context()));
        const QStringList first = m_fixture->photoNames();
        QCOMPARE(first.size(), 1);
        // Equal to its own upper-case form means no lower-case letters, and a string that is no
        // UUID would parse to a null QUuid.
        QCOMPARE(first.first(), first.first().toUpper());
        QVERIFY(!QUuid::fromString(first.first()).isNull());
        QCOMPARE(BackgroundChoice::currentBackgroundID(scope, context()), BackgroundPhotoStore::photoID(first.first()));
        // Comparing the bytes proves that the file is kept as it is; encoding a JPEG again would
        // alter them.
        QCOMPARE(context().fetch<BackgroundPhoto>().first()->data(), bytes);

        // Importing the same file once more gives a new name instead of finding the old photo. The
        // old one is then unused and goes, which is why the count stays at 1.
        QVERIFY(!BackgroundChoice::importPhoto(scope, file, context()));
        const QStringList second = m_fixture->photoNames();
        QCOMPARE(second.size(), 1);
        QVERIFY(second != first);
        QVERIFY(!context().hasChanges());
    }

    // Refused imports store nothing and leave the choice as it was.
    void importRefusals_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");

        using K = BackgroundChoice::ImportFailure::Kind;
        QTest::newRow("missing file") << "" << int(K::unreadable);
        QTest::newRow("not an image") << "notes.txt" << int(K::notAnImage);
        QTest::newRow("over 40 MB") << "huge.png" << int(K::tooLarge);
        QTest::newRow("over 12,000 px wide") << "wide.png" << int(K::tooManyPixels);
        QTest::newRow("over 12,000 px high") << "tall.png" << int(K::tooManyPixels);
    }
    void importRefusals()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);

        // This path is never written, so the row without a file name tests a file that cannot be
        // opened.
        QString path = m_fixture->path(QStringLiteral("missing.png"));
        if (file == u"notes.txt") {
            path = m_fixture->writeFile(file, "Milk, eggs");
        } else if (file == u"huge.png") {
            path = m_fixture->writeFile(file, BackgroundFixture::imageBytes());
            // The file begins as a real PNG and is stretched to one byte over the limit, so its
            // size is the reason for the refusal and not its content.
            QFile huge(path); // the rest stays sparse on disk
            QVERIFY(huge.resize(BackgroundChoice::maxPhotoBytes + 1));
        } else if (file == u"wide.png") {
            // One pixel too wide but 2 high: the total number of pixels is small, so the limit
            // must apply to each side. The tall image checks the other side.
            path = m_fixture->writeFile(file, BackgroundFixture::imageBytes({ BackgroundChoice::maxPhotoSide + 1, 2 }));
        } else if (file == u"tall.png") {
            path = m_fixture->writeFile(file, BackgroundFixture::imageBytes({ 2, BackgroundChoice::maxPhotoSide + 1 }));
        }
        // An earlier choice is stored first, so that a refused import which cleared or replaced it
        // would be noticed.
        m_fixture->viewBackground(QStringLiteral("today"), QStringLiteral("clay"));
        m_fixture->commit();

        const auto failure = BackgroundChoice::importPhoto(TaskScope::today(), path, context());
        QVERIFY(failure);
        QCOMPARE(int(failure->kind), kind);
        QVERIFY(!failure->message.isEmpty());
        QCOMPARE(m_fixture->photoNames(), QStringList());
        QCOMPARE(m_fixture->viewBackgrounds(), QStringList { "today=clay" });
        QVERIFY(!context().hasChanges());
    }

    // A photo that cannot be saved, or whose view is gone, is not left in the
    // context for a later save to store.
    void failedImportLeavesNoPhoto()
    {
        const QString file = m_fixture->writeFile(QStringLiteral("p.png"), BackgroundFixture::imageBytes());
        // Makes the save fail after the file itself has been accepted, the point at which a new
        // photo record could stay behind in the context.
        m_fixture->store().container().simulateFailureForTesting(ModelContainer::SimulatedFailure::readOnly);
        const auto failure = BackgroundChoice::importPhoto(TaskScope::today(), file, context());
        QVERIFY(failure);
        QCOMPARE(failure->kind, BackgroundChoice::ImportFailure::Kind::saveFailed);
        // The failure is lifted before the check and the commit below; otherwise the commit could
        // not write a leftover photo, and the test would prove nothing.
        m_fixture->store().container().simulateFailureForTesting(ModelContainer::SimulatedFailure::none);
        QCOMPARE(m_fixture->photoNames(), QStringList());
        // Writes whatever is still pending. The photo must be missing after the reopen too, not
        // just from the context's own view.
        m_fixture->commit(); // what a later save writes
        m_fixture->reopen();
        QCOMPARE(m_fixture->photoNames(), QStringList());

        // The file is fine and saving works again, but the list id is random. The import fails for
        // want of a view and must take its photo back.
        const auto gone = BackgroundChoice::importPhoto(TaskScope::list(QUuid::createUuid()), file, context());
        QVERIFY(gone);
        QCOMPARE(gone->kind, BackgroundChoice::ImportFailure::Kind::noView);
        QCOMPARE(m_fixture->photoNames(), QStringList());
    }
};

// The views, dialogs and palettes used here need a QApplication, which this macro sets up when Qt
// Widgets is in use.
QTEST_MAIN(TestViewBackgrounds)
#include "tst_viewbackgrounds.moc"
