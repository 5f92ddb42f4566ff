/*
 * Checks how SidebarCollapseState reads collapsed ids, paths and section flags from a UserDefaults
 * store, and what it writes back when one is toggled. Tests seed raw values under the state's own
 * keys or start from nothing, build a state over the store, then compare its answers or the raw
 * keys. They share one store, which is opened afresh on a removed file before each run, so no test
 * depends on another's order.
 */
#include "KelvoState/Sidebar/SidebarCollapseState.h"
#include "PersistenceKit/UserDefaults.h"
#include "PersistenceKit/UuidString.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvo;

namespace {

// Both contain hex letters, so toLower() really changes the text, and they differ only in the last
// digit.
const QString idA = u"0A1B2C3D-0000-4000-8000-00000000000A"_qs;
const QString idB = u"0A1B2C3D-0000-4000-8000-00000000000B"_qs;

// The result is dereferenced unchecked, so the text must be a valid id; junk strings go to the
// store directly.
QUuid uuid(const QString &text)
{
    return *uuidFromString(text);
}

} // namespace

class TestSidebarCollapseState : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;

    void reopenDefaults()
    {
        // Dropping the old store first means two stores never have the same file open; the
        // assignment alone would build the new one before destroying the old.
        m_defaults.reset();
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(u"defaults.json"_qs));
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and also before each data row, so the "missing"
    // row really finds no key.
    void init()
    {
        m_defaults.reset();
        QFile::remove(m_dir.filePath(u"defaults.json"_qs));
        reopenDefaults();
    }

    // "missing": no key; "text": the first string stored as a lone text;
    // "array": the strings stored as an array.
    void readCollapsedIDs_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QSet<QUuid>>("expected");
        QTest::newRow("missing") << u"missing"_qs << QStringList() << QSet<QUuid>();
        // The list needs one element here, because the "text" form stores stored.first().
        QTest::newRow("not an array") << u"text"_qs << QStringList { idA } << QSet<QUuid>();
        // Three stored strings give one id: the bad one is skipped without rejecting the rest, and
        // the set folds the repeat.
        QTest::newRow("duplicates and junk")
            << u"array"_qs << QStringList { idA, u"no uuid"_qs, idA } << QSet { uuid(idA) };
        QTest::newRow("lower case") << u"array"_qs << QStringList { idB.toLower() } << QSet { uuid(idB) };
        // Braces are what QUuid::toString() adds by default; such an entry is dropped while idB
        // beside it is kept.
        QTest::newRow("braces refused") << u"array"_qs << QStringList { u'{' + idA + u'}', idB } << QSet { uuid(idB) };
    }
    void readCollapsedIDs()
    {
        QFETCH(QString, form);
        QFETCH(QStringList, stored);
        QFETCH(QSet<QUuid>, expected);
        if (form == u"text")
            m_defaults->setText(SidebarCollapseState::groupsKey, stored.first());
        else if (form == u"array")
            m_defaults->setTextList(SidebarCollapseState::groupsKey, stored);
        QCOMPARE(SidebarCollapseState::readCollapsedIDs(*m_defaults, SidebarCollapseState::groupsKey), expected);
    }

    void firstLaunchIsExpanded()
    {
        SidebarCollapseState state(*m_defaults);
        QVERIFY(state.collapsedGroupIDs().isEmpty());
        QVERIFY(state.collapsedNotebookIDs().isEmpty());
        QVERIFY(state.collapsedFolderPaths().isEmpty());
        QVERIFY(state.collapsedAccountIDs().isEmpty());
        for (auto section : { SidebarCollapseState::Section::lists, SidebarCollapseState::Section::notes,
                 SidebarCollapseState::Section::tags })
            QVERIFY(!state.isSectionCollapsed(section));
    }

    // A change writes the whole set of its own key, ids in upper case and the
    // junk gone, and leaves every other key as it was.
    void changeRewritesOnlyItsKey()
    {
        m_defaults->setTextList(SidebarCollapseState::groupsKey, { u"junk"_qs, idA.toLower() });
        // Not a valid id, so a rewrite of this key from parsed ids would lose it and show up
        // below.
        m_defaults->setTextList(SidebarCollapseState::notebooksKey, { u"left alone"_qs });
        m_defaults->setTextList(SidebarCollapseState::accountsKey, { u"acc-1"_qs, u"acc-1"_qs });
        SidebarCollapseState state(*m_defaults);
        QCOMPARE(state.collapsedAccountIDs(), QSet<QString> { u"acc-1"_qs });
        // Reading writes nothing.
        QCOMPARE(m_defaults->textListValue(SidebarCollapseState::groupsKey),
            QStringList({ u"junk"_qs, idA.toLower() }));

        // Created after the state, so it counts the toggle alone.
        QSignalSpy changed(&state, &SidebarCollapseState::changed);
        state.toggleGroup(uuid(idB));
        QCOMPARE(changed.size(), 1);
        // The stored lower-case idA was read as collapsed, and toggling idB adds to it. The list
        // comparison also fixes the order.
        QCOMPARE(m_defaults->textListValue(SidebarCollapseState::groupsKey), QStringList({ idA, idB }));
        QCOMPARE(m_defaults->textListValue(SidebarCollapseState::notebooksKey), QStringList { u"left alone"_qs });
        QCOMPARE(m_defaults->textListValue(SidebarCollapseState::accountsKey),
            QStringList({ u"acc-1"_qs, u"acc-1"_qs }));
        QVERIFY(!m_defaults->contains(SidebarCollapseState::sectionKey(SidebarCollapseState::Section::lists)));

        state.toggleGroup(uuid(idA));
        QCOMPARE(m_defaults->textListValue(SidebarCollapseState::groupsKey), QStringList { idB });

        state.toggleSection(SidebarCollapseState::Section::notes);
        // The optional tells a stored value from an absent key.
        QCOMPARE(m_defaults->boolValue(SidebarCollapseState::sectionKey(SidebarCollapseState::Section::notes)),
            std::optional(true));
        QVERIFY(!m_defaults->contains(SidebarCollapseState::sectionKey(SidebarCollapseState::Section::tags)));
        QCOMPARE(m_defaults->textListValue(SidebarCollapseState::groupsKey), QStringList { idB });
    }

    // What one showing collapses, the next one (or the next launch) reads.
    void survivesHidingAndRelaunch()
    {
        {
            // The inner scope ends this state before its store is replaced.
            SidebarCollapseState state(*m_defaults);
            state.toggleGroup(uuid(idA));
            state.setNotebookCollapsed(uuid(idB), true);
            state.toggleFolderPath(u"/home/me/Notes/Ideas"_qs);
            state.toggleAccount(u"acc-2"_qs);
            state.toggleSection(SidebarCollapseState::Section::lists);
        }
        // The second state can learn of these changes only through the file.
        m_defaults->sync();
        reopenDefaults();
        SidebarCollapseState state(*m_defaults);
        QVERIFY(state.isGroupCollapsed(uuid(idA)));
        QVERIFY(state.isNotebookCollapsed(uuid(idB)));
        QVERIFY(state.isFolderPathCollapsed(u"/home/me/Notes/Ideas"_qs));
        QVERIFY(state.isAccountCollapsed(u"acc-2"_qs));
        QVERIFY(state.isSectionCollapsed(SidebarCollapseState::Section::lists));
        QVERIFY(!state.isSectionCollapsed(SidebarCollapseState::Section::tags));
    }
};

QTEST_GUILESS_MAIN(TestSidebarCollapseState)
#include "tst_sidebarcollapsestate.moc"
