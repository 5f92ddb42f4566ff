#include "MarkdownEditor/core/MarkdownSyntaxTree.h"
#include "MarkdownEditor/core/ParseArena.h"

#include <QtTest/QTest>
#include <cstring>

using namespace kelvo;

class TestParseArena : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void growingKeepsContents();
    void reusedMemoryIsZeroedForCalloc();
    void parseReadsAlikeWhateverTheMemoryHeldBefore();
};

void TestParseArena::growingKeepsContents()
{
    ParseArena arena;
    auto *first = static_cast<char *>(arena.allocate(10, true));
    std::memcpy(first, "first", 6);
    // The newest block grows where it is.
    auto *grown = static_cast<char *>(arena.reallocate(first, 4000));
    QCOMPARE(grown, first);
    QCOMPARE(QByteArray(grown), QByteArray("first"));
    // An older block moves, with its contents.
    auto *second = static_cast<char *>(arena.allocate(8, false));
    std::memcpy(second, "second", 7);
    auto *moved = static_cast<char *>(arena.reallocate(grown, 9000));
    QVERIFY(moved != grown);
    QCOMPARE(QByteArray(moved), QByteArray("first"));
    QCOMPARE(QByteArray(second), QByteArray("second"));
    // Shrinking keeps the block.
    QCOMPARE(arena.reallocate(moved, 3), static_cast<void *>(moved));
    // A block larger than a chunk, and small blocks after it.
    auto *large = static_cast<char *>(arena.allocate(3 * 1024 * 1024, true));
    large[3 * 1024 * 1024 - 1] = 'x';
    auto *small = static_cast<char *>(arena.allocate(16, true));
    std::memcpy(small, "small", 6);
    QCOMPARE(QByteArray(small), QByteArray("small"));
    QCOMPARE(large[0], '\0');
    QVERIFY(arena.reallocate(nullptr, 12));
}

void TestParseArena::reusedMemoryIsZeroedForCalloc()
{
    {
        ParseArena dirty;
        auto *block = static_cast<unsigned char *>(dirty.allocate(64 * 1024, false));
        std::memset(block, 0xAB, 64 * 1024);
    }
    ParseArena arena; // takes the chunk the first arena gave back
    auto *block = static_cast<unsigned char *>(arena.allocate(64 * 1024, true));
    for (int i = 0; i < 64 * 1024; ++i) {
        if (block[i] != 0)
            QFAIL("reused memory not zeroed");
    }
}

// The parser's e-mail autolinks look at the byte before a text's buffer
// (for a "mailto:" in front of the address): the arena hands out no block
// after a byte that a parse before left there.
void TestParseArena::parseReadsAlikeWhateverTheMemoryHeldBefore()
{
    const QString text = QStringLiteral("<m![](p.png)ailto:n@o.pq>");
    const auto emailText = [](const MarkdownSyntaxTree &tree) {
        for (const int link : tree.linkNodes()) {
            if (tree.url(link).startsWith(u"mailto:"))
                return tree.literal(link + 1);
        }
        return QString();
    };
    const QString clean = emailText(MarkdownSyntaxTree(text));
    QCOMPARE(clean, QStringLiteral("n@o.pq"));
    {
        // Chunks full of "m", given back for the next parse.
        ParseArena dirty;
        for (int i = 0; i < 16; ++i)
            std::memset(dirty.allocate(200 * 1024, false), 'm', 200 * 1024);
    }
    QCOMPARE(emailText(MarkdownSyntaxTree(text)), clean);
}

QTEST_APPLESS_MAIN(TestParseArena)
#include "tst_parsearena.moc"
