/*
 * Checks how MicrosoftListSection::sections() arranges lists, groups and accounts into labelled
 * sections. Each test fills a Records object, which owns the records and collects raw pointers to
 * them in the order they were added, then compares dump() with the expected text. That order is
 * part of the input: the tests rely on it for the order of accounts and for lists whose order
 * values are equal.
 */
#include "KelvoState/MicrosoftSync/MicrosoftListSection.h"
#include "PersistenceKit/ListGroup.h"
#include "PersistenceKit/MicrosoftAccount.h"
#include "PersistenceKit/TaskList.h"

#include <QTest>
#include <memory>
#include <vector>

using namespace kelvo;

namespace {

// Records without a store: the sections only read their fields.
class Records
{
public:
    // An empty `account` leaves the Graph account ID unset, which is how the tests make a local
    // list.
    TaskList *list(const QString &name, qint64 order, const QString &account = {}, ListGroup *group = nullptr)
    {
        auto list = std::make_shared<TaskList>(name, order);
        if (!account.isEmpty())
            list->setGraphAccountID(account);
        // The group's account is not compared with the list's, so a test can file an account's
        // list in a local group.
        list->setGroup(group);
        m_keep.push_back(list);
        lists.append(list.get());
        return list.get();
    }
    ListGroup *group(const QString &name, qint64 order, const QString &account = {})
    {
        auto group = std::make_shared<ListGroup>(name, order);
        if (!account.isEmpty())
            group->setGraphAccountID(account);
        m_keep.push_back(group);
        groups.append(group.get());
        return group.get();
    }
    void account(const QString &id, const QString &username)
    {
        auto account = std::make_shared<MicrosoftAccount>(id, username);
        m_keep.push_back(account);
        accounts.append(account.get());
    }

    // Each section as "id|label|accountID|G:group[lists]...|U:lists".
    QStringList dump() const
    {
        // A section without an account ID prints "-", a group without lists prints "G:name[]", and
        // "U:" is printed even when no list is ungrouped.
        QStringList out;
        for (const MicrosoftListSection &section : MicrosoftListSection::sections(lists, groups, accounts)) {
            QStringList parts { section.id, section.label, section.accountID.value_or(QStringLiteral("-")) };
            for (const MicrosoftListSection::GroupSection &group : section.groups) {
                QStringList names;
                for (const TaskList *list : group.lists)
                    names.append(list->name());
                parts.append(QStringLiteral("G:%1[%2]").arg(group.group->name(), names.join(u',')));
            }
            QStringList names;
            for (const TaskList *list : section.ungroupedLists)
                names.append(list->name());
            parts.append(QStringLiteral("U:") + names.join(u','));
            out.append(parts.join(u'|'));
        }
        return out;
    }

    QList<TaskList *> lists;
    QList<ListGroup *> groups;
    QList<MicrosoftAccount *> accounts;

private:
    // Owns every record behind the raw pointers above, so those pointers are valid only as long as
    // this object lives.
    std::vector<std::shared_ptr<Record>> m_keep;
};

} // namespace

// Q_OBJECT in a .cpp file needs the .moc include at the end of the file.
class TestMicrosoftListSection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noSections()
    {
        Records records;
        records.account(u"a"_qs, u"ann@example.com"_qs);
        QCOMPARE(records.dump(), QStringList());
        records.list(u"Local"_qs, 0);
        records.group(u"Local group"_qs, 1);
        QCOMPARE(records.dump(), QStringList());
    }

    void knownAccountsThenUnknownByID()
    {
        Records records;
        // "b" is added before "a" and stays first in the result, so known accounts are not sorted
        // by ID.
        records.account(u"b"_qs, u"bea@example.com"_qs);
        records.account(u"a"_qs, u"ann@example.com"_qs);
        records.account(u"empty"_qs, u"nobody@example.com"_qs); // no lists, no groups: no section
        ListGroup *work = records.group(u"Work"_qs, 3, u"a"_qs);
        records.group(u"Orphan group"_qs, 0, u"ghost"_qs); // no list, no account: dropped
        // "zz" is added before "yy" but comes after it in the result: sections of unknown accounts
        // are sorted by ID.
        records.list(u"Z"_qs, 1, u"zz"_qs);
        records.list(u"Y"_qs, 1, u"yy"_qs);
        // B2 (order 2) is added before B1 (order 1), yet the group shows [B1,B2], sorted by order
        // value.
        records.list(u"B2"_qs, 2, u"a"_qs, work);
        records.list(u"B1"_qs, 1, u"a"_qs, work);
        records.list(u"C"_qs, 0, u"a"_qs);
        records.list(u"Bea"_qs, 0, u"b"_qs);
        ListGroup *local = records.group(u"Local"_qs, 0);
        records.list(u"Lost"_qs, 0, u"a"_qs, local); // filed in a local group: in no section
        QCOMPARE(records.dump(),
            QStringList({
                u"b|Lists — bea@example.com|b|U:Bea"_qs,
                u"a|Lists — ann@example.com|a|G:Work[B1,B2]|U:C"_qs,
                u"yy|Lists — Microsoft|-|U:Y"_qs,
                u"zz|Lists — Microsoft|-|U:Z"_qs,
            }));
    }

    void stableOrderAndSharedAccountIDs()
    {
        Records records;
        records.account(u"a"_qs, u""_qs);
        records.account(u"a"_qs, u"second@example.com"_qs);
        // A group without lists is enough to give a known account a section.
        records.group(u"Empty group"_qs, 0, u"a"_qs);
        // Both lists have order 5, so the tie must keep them as added: First, then Second.
        records.list(u"First"_qs, 5, u"a"_qs);
        records.list(u"Second"_qs, 5, u"a"_qs);
        // Both records share the id; the label takes the first one's name.
        const QString section = u"a|Lists — |a|G:Empty group[]|U:First,Second"_qs;
        QCOMPARE(records.dump(), QStringList({ section, section }));
    }
};

QTEST_GUILESS_MAIN(TestMicrosoftListSection)
#include "tst_microsoftlistsection.moc"
