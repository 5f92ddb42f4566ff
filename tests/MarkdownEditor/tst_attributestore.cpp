/*
 * Tests AttributeStore, which holds the attributes of a text of known length as a row of segments,
 * by changing a store and reading it back. Most checks turn the whole store into one string with
 * segments(), and each builds on the state the steps before it left. The last test applies the
 * same pseudo-random edits to a store and to a plain list of fonts, then compares the two
 * character by character.
 */
#include "MarkdownEditor/core/AttributeStore.h"
#include "StyleDescription.h"

#include <QtTest/QTest>

using namespace kelvo;

namespace {

TextAttributes font(EditorFont role)
{
    TextAttributes attributes;
    attributes.setFont(role);
    return attributes;
}

TextAttributes concealed(int start)
{
    TextAttributes attributes;
    attributes.setConcealed(start);
    return attributes;
}

// "start:attributes" for every segment.
QString segments(const AttributeStore &store)
{
    // Only starts are listed. A segment ends where the next one starts, the last one at the end of
    // the text, so a wrong length would not show here. A store without segments gives an empty
    // string.
    QStringList parts;
    for (int i = 0; i < store.segmentCount(); ++i) {
        const auto segment = store.segment(i);
        parts << QStringLiteral("%1:%2").arg(segment.start).arg(testing::describe(segment.attributes));
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace

class TestAttributeStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setAndAdd();
    void effectiveRanges();
    void followsEdits();
    void batchesChanges();
    void typingAnywhereInALongText();
};

void TestAttributeStore::setAndAdd()
{
    AttributeStore store(10, font(EditorFont::Body));
    store.addAttributes({ 2, 4 }, TextAttributes().setForeground(EditorColor::TextMuted));
    QCOMPARE(segments(store), QStringLiteral("0:font=Body | 2:font=Body fg=muted | 6:font=Body"));
    // Adding replaces only the keys it has.
    store.addAttributes({ 4, 4 }, font(EditorFont::Bold));
    // The added range covers 4 to 7 and crosses the old boundary at 6: 4 and 5 keep their muted
    // colour, 6 and 7 had none to keep.
    QCOMPARE(segments(store),
        QStringLiteral("0:font=Body | 2:font=Body fg=muted | 4:font=Bold fg=muted | "
                       "6:font=Bold | 8:font=Body"));
    // Setting replaces everything; equal neighbours join.
    store.setAttributes({ 1, 20 }, font(EditorFont::Body));
    // { 1, 20 } reaches past the 10 characters and is cut at the end of the text.
    QCOMPARE(segments(store), QStringLiteral("0:font=Body"));
    // This range lies wholly before the text, at -3 and -2. Moving its start to 0 with the same
    // length would wrongly change two characters.
    store.setAttributes({ -3, 2 }, font(EditorFont::Mono));
    QCOMPARE(segments(store), QStringLiteral("0:font=Body"));
    // The pieces carry positions in the text, not offsets into the range. Each runs to the next
    // piece or to the end of the range: Mono covers 3 and 4, Italic 5 and 6.
    store.replaceAttributes({ 3, 4 }, { { 3, font(EditorFont::Mono) }, { 5, font(EditorFont::Italic) } });
    QCOMPARE(segments(store), QStringLiteral("0:font=Body | 3:font=Mono | 5:font=Italic | 7:font=Body"));
    TextRange effective;
    QCOMPARE(store.attributesAt(5, &effective).font, EditorFont::Italic);
    QCOMPARE(effective, (TextRange { 5, 2 }));
}

void TestAttributeStore::effectiveRanges()
{
    // Two hidden runs that touch keep separate effective ranges, because each
    // carries its own start; other keys do not split them.
    AttributeStore store(12, font(EditorFont::Body));
    store.addAttributes({ 2, 3 }, concealed(2));
    store.addAttributes({ 5, 2 }, concealed(5));
    store.addAttributes({ 3, 3 }, TextAttributes().setForeground(EditorColor::Clear));
    TextRange range;
    // The colour on 3 to 5 cuts this hidden run at 3, yet the range of a single key must come out
    // whole, from 2 to 4.
    QVERIFY(store.attributeAt(TextAttributes::Concealed, 4, &range, { 0, 12 }));
    QCOMPARE(range, (TextRange { 2, 3 }));
    QVERIFY(store.attributeAt(TextAttributes::Concealed, 5, &range, { 0, 12 }));
    QCOMPARE(range, (TextRange { 5, 2 }));
    // The last argument limits the answer: the run covers 5 and 6, but a limit that starts at 6
    // leaves only one character.
    QVERIFY(store.attributeAt(TextAttributes::Concealed, 6, &range, { 6, 6 }));
    QCOMPARE(range, (TextRange { 6, 1 }));
    // Absent keys have effective ranges too.
    QVERIFY(!store.attributeAt(TextAttributes::Concealed, 9, &range, { 0, 12 }));
    QCOMPARE(range, (TextRange { 7, 5 }));
    QVERIFY(!store.attributeAt(TextAttributes::Concealed, 12, &range, { 0, 12 }));
}

void TestAttributeStore::followsEdits()
{
    AttributeStore store(10, font(EditorFont::Body));
    store.setAttributes({ 4, 3 }, font(EditorFont::Bold));
    // Typing before the bold text moves it; the typed text gets the typing attributes.
    store.replaceText({ 1, 0 }, 2, font(EditorFont::Italic));
    QCOMPARE(store.length(), 12);
    QCOMPARE(segments(store),
        QStringLiteral("0:font=Body | 1:font=Italic | 3:font=Body | 6:font=Bold | 9:font=Body"));
    // Deleting across a boundary.
    store.replaceText({ 5, 3 }, 0, font(EditorFont::Italic));
    // Positions 5 to 7 go: one plain character and two of the three bold ones. Nothing is
    // inserted, so the italic passed in is not used.
    QCOMPARE(segments(store),
        QStringLiteral("0:font=Body | 1:font=Italic | 3:font=Body | 5:font=Bold | 6:font=Body"));
    // Replacing a range.
    store.replaceText({ 0, 9 }, 1, font(EditorFont::Mono));
    QCOMPARE(segments(store), QStringLiteral("0:font=Mono"));
    QCOMPARE(store.length(), 1);
    store.replaceText({ 0, 1 }, 0, font(EditorFont::Mono));
    QCOMPARE(store.segmentCount(), 0);
    store.replaceText({ 0, 0 }, 3, font(EditorFont::Body));
    QCOMPARE(segments(store), QStringLiteral("0:font=Body"));
    QCOMPARE(store.length(), 3);
}

void TestAttributeStore::batchesChanges()
{
    AttributeStore store(20, font(EditorFont::Body));
    QList<TextRange> reported;
    store.onChanged = [&](TextRange range) { reported << range; };
    store.beginEditing();
    store.setAttributes({ 2, 2 }, font(EditorFont::Bold));
    store.addAttributes({ 10, 3 }, font(EditorFont::Mono));
    QVERIFY(reported.isEmpty());
    store.endEditing();
    // One report spans both changes and the untouched text between them: from 2 up to 13, where
    // the second range ends, so the length is 11.
    QCOMPARE(reported, (QList<TextRange> { { 2, 11 } }));
    store.setAttributes({ 0, 1 }, font(EditorFont::Bold));
    QCOMPARE(reported.size(), 2);
}

// Edits jump around a text of many segments; the store must always read as
// a plain list kept the simple way would.
void TestAttributeStore::typingAnywhereInALongText()
{
    AttributeStore store(1000, font(EditorFont::Body));
    struct Plain
    {
        std::vector<EditorFont> fonts;
    } plain { std::vector<EditorFont>(1000, EditorFont::Body) };
    for (int i = 0; i < 1000; i += 10) {
        store.setAttributes({ i, 5 }, font(EditorFont::Bold));
        std::fill(plain.fonts.begin() + i, plain.fonts.begin() + i + 5, EditorFont::Bold);
    }
    quint32 seed = 7;
    // The fixed seed repeats the same edits on every run, so a failure can be reproduced. The low
    // 8 bits are dropped because they vary least in this kind of generator. Results run from 0 to
    // bound - 1, so bound must be above zero.
    const auto next = [&seed](int bound) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(bound));
    };
    for (int step = 0; step < 300; ++step) {
        const int length = store.length();
        // length + 1 also allows an edit just after the last character. At most 3 characters go
        // per step, so 300 steps cannot empty a text of 1000.
        const int at = next(length + 1);
        const int removed = std::min(next(4), length - at);
        const int inserted = next(3);
        store.replaceText({ at, removed }, inserted, font(EditorFont::Mono));
        plain.fonts.erase(plain.fonts.begin() + at, plain.fonts.begin() + at + removed);
        plain.fonts.insert(plain.fonts.begin() + at, std::size_t(inserted), EditorFont::Mono);
        if (step % 7 == 0) {
            const int from = next(store.length() + 1);
            const int size = std::min(next(12), store.length() - from);
            store.addAttributes({ from, size }, font(EditorFont::Italic));
            std::fill(plain.fonts.begin() + from, plain.fonts.begin() + from + size, EditorFont::Italic);
        }
        QCOMPARE(store.length(), int(plain.fonts.size()));
    }
    // The segments must cover the text from 0 to its end. An empty segment, or two equal
    // neighbours that were not joined, fails even if every font is right.
    int previousEnd = 0;
    for (int i = 0; i < store.segmentCount(); ++i) {
        const auto segment = store.segment(i);
        QCOMPARE(segment.start, previousEnd);
        const int end = i + 1 < store.segmentCount() ? store.segment(i + 1).start : store.length();
        QVERIFY(end > segment.start);
        for (int c = segment.start; c < end; ++c)
            QCOMPARE(segment.attributes.font, plain.fonts[std::size_t(c)]);
        if (i > 0)
            QVERIFY(!(store.segment(i - 1).attributes == segment.attributes));
        previousEnd = end;
    }
    QCOMPARE(previousEnd, store.length());
}

QTEST_APPLESS_MAIN(TestAttributeStore)
#include "tst_attributestore.moc"
