#include "MarkdownEditor/core/LinkDefinitions.h"

#include <QtTest/QTest>

using namespace kelvo;

// The labels a piece of Markdown may look up, as the parser compares them,
// and the definitions of a text: where each stands, what a label resolves
// to, and which labels an edit of some lines changes.
class TestLinkDefinitions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void labelsLookedUp_data();
    void labelsLookedUp();
    void labelsFound_data();
    void labelsFound();
    void definitionsOfAnEdit();
};

namespace {

QStringList sorted(const QSet<QByteArray> &labels)
{
    QStringList list;
    for (const QByteArray &label : labels)
        list << QString::fromUtf8(label);
    list.sort();
    return list;
}

LinkDefinition definition(const char *label, const char *url, int line)
{
    return { QByteArray(label), QByteArray(url), QByteArray(), line };
}

} // namespace

void TestLinkDefinitions::labelsLookedUp_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("labels"); // normalised, sorted
    QTest::addColumn<bool>("any");

    QTest::newRow("a shortcut, case folded") << "see [Foo Bar] here" << QStringList { "foo bar" } << false;
    QTest::newRow("blanks collapsed and trimmed") << "[  a \t b  ]" << QStringList { "a b" } << false;
    QTest::newRow("a full reference: both brackets")
        << "[text][Ref]" << QStringList { "ref", "text" } << false;
    QTest::newRow("brackets inside: only the innermost")
        << "[outer [inner] text]" << QStringList { "inner" } << false;
    QTest::newRow("an escaped bracket is part of the label") << "[a\\]b]" << QStringList { "a\\]b" } << false;
    QTest::newRow("a blank label is none") << "- [ ] task" << QStringList {} << false;
    QTest::newRow("Unicode case folding")
        << QString::fromUtf16(u"[\u1E9E] [\u00C9t\u00C9]")
        << QStringList { "ss", QString::fromUtf16(u"\u00E9t\u00E9") } << false;
    QTest::newRow("in code too: more is never wrong") << "`[code]`" << QStringList { "code" } << false;
    QTest::newRow("over two lines: any label") << "[one\n> two]" << QStringList {} << true;
    QTest::newRow("over a hard line break: any label") << "[one\\\n> two]" << QStringList {} << true;
    QTest::newRow("an escaped pipe: also as a table cell reads it")
        << "[A\\|b] [c\\\\|d]" << QStringList { "a\\|b", "a|b", "c\\\\|d", "c\\|d" } << false;
    QTest::newRow("longer than a label")
        << QStringLiteral("[%1]").arg(QString(1001, u'x')) << QStringList {} << false;
    QTest::newRow("not closed") << "[open and [closed]" << QStringList { "closed" } << false;
}

void TestLinkDefinitions::labelsLookedUp()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, labels);
    QFETCH(bool, any);
    LinkDefinitions::Labels found;
    LinkDefinitions::collectLabels(markdown.toUtf8(), found);
    QCOMPARE(sorted(found.labels), labels);
    QCOMPARE(found.any, any);
}

// Searching a text for the labels an edit changed finds the brackets that
// look each of them up, ASCII ones without normalising them, and no others.
void TestLinkDefinitions::labelsFound_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<int>>("offsets");

    QTest::newRow("folded and collapsed")
        << "a [REF] b [ r e f ] c [Ref  ][]" << QStringList { "ref" } << QList<int> { 2, 22 };
    QTest::newRow("blanks inside count")
        << "[r e] [re] [r  e]" << QStringList { "r e" } << QList<int> { 0, 11 };
    QTest::newRow("a longer or shorter label is another")
        << "[refs] [re] [ref]" << QStringList { "ref" } << QList<int> { 12 };
    QTest::newRow("beyond ASCII") << QString::fromUtf16(u"[\u00C9T\u00C9] [ete]")
                                  << QStringList { QString::fromUtf16(u"\u00E9t\u00E9") } << QList<int> { 0 };
    QTest::newRow("over two lines: looked at") << "[x\ny] [z]" << QStringList { "z" } << QList<int> { 0, 6 };
    QTest::newRow("several labels") << "[a] [b] [c]" << QStringList { "c", "a" } << QList<int> { 0, 8 };
    QTest::newRow("an escaped pipe, as written or as a table cell reads it")
        << "[A\\|B] [a|b] [a\\|c]" << QStringList { "a|b" } << QList<int> { 0, 7 };
}

void TestLinkDefinitions::labelsFound()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, offsets);
    QSet<QByteArray> wanted;
    for (const QString &label : labels)
        wanted.insert(label.toUtf8());
    const QByteArray bytes = markdown.toUtf8();
    QList<int> found;
    for (const qsizetype offset : LinkDefinitions::findLabels(bytes, wanted))
        found << int(QString::fromUtf8(bytes.first(offset)).size());
    QCOMPARE(found, offsets);
}

// A text's definitions in the order they stand, each with the line that
// closed it: an edit of some lines replaces those taken there, and the labels
// whose first definition that changes are the ones links elsewhere read
// otherwise; a part of the text is told of the first definition of each
// label it looks up that stands outside it.
void TestLinkDefinitions::definitionsOfAnEdit()
{
    LinkDefinitions definitions;
    definitions.replace(0, 100, 0,
        { definition("a", "/a1", 3), definition("b", "/b1", 10), definition("a", "/a2", 20),
            definition("c", "/c1", 30) });
    QCOMPARE(definitions.resolve("a")->url, QByteArray("/a1"));
    QCOMPARE(definitions.takenWithin(3, 20), (std::pair<std::size_t, std::size_t>(1, 3)));

    // Told of: "a" before the part wins over the part's own; "c" after it,
    // which the part's own would win over; "b" stands in it.
    LinkDefinitions::Labels labels;
    labels.labels = { "a", "b", "c", "d" };
    const LinkDefinitions::Outside outside = definitions.outside(5, 25, labels);
    QCOMPARE(outside.before.size(), std::size_t(1));
    QCOMPARE(outside.before.front()->url, QByteArray("/a1"));
    QCOMPARE(outside.after.size(), std::size_t(1));
    QCOMPARE(outside.after.front()->url, QByteArray("/c1"));

    // Lines (5, 25] parsed again: "b" changed its destination, the second "a"
    // went (the first still wins), "c" is defined earlier now, "d" is new.
    const std::vector<LinkDefinition> found { definition("b", "/b2", 10), definition("c", "/c0", 12),
        definition("d", "/d", 12) };
    QCOMPARE(sorted(definitions.changedLabels(5, 25, found)), (QStringList { "b", "c", "d" }));
    // The same definitions again change nothing.
    QCOMPARE(definitions.changedLabels(5, 25, { definition("b", "/b1", 10), definition("a", "/a2", 20) }),
        QSet<QByteArray>());

    // Made the text's, the lines after the part moved by two.
    definitions.replace(5, 25, 2, found);
    QCOMPARE(definitions.all().size(), std::size_t(5));
    QCOMPARE(definitions.all().back().line, 32);
    QCOMPARE(definitions.resolve("c")->url, QByteArray("/c0"));
    QCOMPARE(definitions.resolve("d")->url, QByteArray("/d"));
    QVERIFY(!definitions.resolve("e"));
}

QTEST_MAIN(TestLinkDefinitions)
#include "tst_linkdefinitions.moc"
