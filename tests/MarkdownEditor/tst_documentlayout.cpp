// The editor's document layout over a plain QTextEdit, fed by a small fake
// source: hidden markup has no width and is never drawn, lines are indented
// and spaced as asked, wrapped lines and blocks are navigable, layout is
// lazy, and clicks on checkboxes, cards and blocks reach the editor.

#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/LineDecorationFragments.h"
#include "MarkdownEditor/view/MarkdownDocumentLayout.h"
#include "MarkdownEditor/view/TaskBlockLayoutFragment.h"

#include <QFontMetricsF>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

using namespace kelvo;

namespace {

// Styles "**" pairs as hidden markup, indents lines that start with "- [ ] "
// as checklist items (prefix hidden) and shows lines that read "[block]" as
// 100 px blocks.
class FakeSource final : public BlockLayoutSource
{
public:
    BlockLayoutInput layoutInput(const QTextBlock &block) override
    {
        ++requests;
        BlockLayoutInput input;
        const QString text = block.text();
        QTextCharFormat body;
        QFont font;
        font.setPixelSize(14);
        body.setFont(font);
        input.formats.append({ 0, int(text.size()), body });
        QTextCharFormat hidden;
        QFont tiny;
        tiny.setPixelSize(14);
        tiny.setLetterSpacing(QFont::PercentageSpacing, -0.05);
        hidden.setFont(tiny, QTextCharFormat::FontPropertiesAll);
        hidden.setForeground(Qt::transparent);
        for (qsizetype i = text.indexOf(u"**"); i >= 0; i = text.indexOf(u"**", i + 2)) {
            input.formats.append({ int(i), 2, hidden });
            input.concealed.push_back({ int(i), 2 });
        }
        input.geometry.lineSpacing = 3.5;
        input.geometry.spacingAfter = 7;
        if (text.startsWith(u"- [ ] ") || text.startsWith(u"- [x] ")) {
            input.formats.append({ 0, 6, hidden });
            input.concealed.insert(input.concealed.begin(), TextRange { 0, 6 });
            input.geometry.firstLineHeadIndent = input.geometry.headIndent = 24;
            input.fragment = std::make_shared<ChecklistLayoutFragment>(text[3] == u'x');
        }
        if (text.startsWith(u"task ")) {
            input.geometry.firstLineHeadIndent = input.geometry.headIndent = 34;
            input.geometry.spacingBefore = 8;
            input.geometry.spacingAfter = 28;
            input.fragment
                = std::make_shared<TaskBlockLayoutFragment>(false, std::nullopt, [] { return 600.0; });
        }
        if (text == u"[block]") {
            BlockPresentation presentation;
            presentation.view = ImageBlockView(QUrl());
            presentation.height = 100;
            input.presentation = presentation;
        }
        return input;
    }
    FragmentPaintContext paintContext() const override { return { DSAppearance(), Qt::darkGreen }; }

    int requests = 0;
};

struct Editor
{
    explicit Editor(const QString &text, int width = 400)
    {
        view.document()->setDocumentLayout(new MarkdownDocumentLayout(view.document(), &source));
        view.setPlainText(text);
        view.resize(width, 300);
        view.show();
    }
    MarkdownDocumentLayout *layout() const { return view.documentLayout(); }
    QRectF cursorRectAt(int position)
    {
        QTextCursor cursor = view.textCursor();
        cursor.setPosition(position);
        return view.cursorRect(cursor);
    }

    FakeSource source;
    EditorTextView view;
};

} // namespace

class TestDocumentLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hiddenMarkupHasNoWidth()
    {
        Editor editor(QStringLiteral("ab**bold**cd"));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        // The caret stands at the same x on both sides of each hidden pair.
        QCOMPARE(editor.cursorRectAt(2).x(), editor.cursorRectAt(4).x());
        QCOMPARE(editor.cursorRectAt(8).x(), editor.cursorRectAt(10).x());
        QVERIFY(editor.cursorRectAt(8).x() > editor.cursorRectAt(4).x());
        // The text starts at the container's padding, under the top inset.
        QCOMPARE(editor.cursorRectAt(0).x(), kLineFragmentPadding);
        QCOMPARE(editor.cursorRectAt(0).y(), MarkdownDocumentLayout::kVerticalInset);
    }

    void hiddenMarkupIsNeverDrawn()
    {
        // A line of nothing but hidden markup, selected, paints nothing at all.
        Editor editor(QStringLiteral("**********"));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        QPalette palette = editor.view.palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Highlight, Qt::blue);
        palette.setColor(QPalette::HighlightedText, Qt::black);
        editor.view.setPalette(palette);
        editor.view.setCursorWidth(0); // only the text and its selection
        editor.view.selectAll();
        QImage shot(editor.view.viewport()->size(), QImage::Format_RGB32);
        shot.fill(Qt::white);
        editor.view.viewport()->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect line(0, 10, 200, 30);
        for (int y = line.top(); y < line.bottom(); ++y) {
            for (int x = line.left(); x < line.right(); ++x)
                QCOMPARE(QColor(shot.pixel(x, y)), QColor(Qt::white));
        }
    }

    void indentsSpacingAndDecorations()
    {
        Editor editor(QStringLiteral("- [ ] milk\nplain\ntask title"));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        // The checklist text starts after the checkbox's room.
        QCOMPARE(editor.cursorRectAt(6).x(), kLineFragmentPadding + 24);
        const QTextBlock first = editor.view.document()->firstBlock();
        const QTextBlock second = first.next();
        const QRectF box = editor.layout()->blockBox(first);
        const QTextLine line = first.layout()->lineAt(0);
        QCOMPARE(box.height(), line.height() + 3.5 + 7);
        QCOMPARE(editor.layout()->blockBox(second).top(), box.bottom());

        const auto checklist
            = std::dynamic_pointer_cast<ChecklistLayoutFragment>(editor.layout()->fragment(first));
        QVERIFY(checklist);
        QCOMPARE(checklist->firstLineBounds().left(), kLineFragmentPadding + 24);
        QCOMPARE(checklist->checkboxRect().left(), kLineFragmentPadding + 4);

        // A task line gets its spacing before; its card starts at the padding.
        const QTextBlock task = second.next();
        const auto card = std::dynamic_pointer_cast<TaskBlockLayoutFragment>(editor.layout()->fragment(task));
        QVERIFY(card);
        QCOMPARE(card->firstLineBounds().top(), 8.0);
        QCOMPARE(card->cardRect().left(), kLineFragmentPadding);
    }

    void wrappedLinesAndBlocksAreNavigable()
    {
        const QString longLine = QStringLiteral("word ").repeated(60).trimmed();
        Editor editor(longLine + QStringLiteral("\n[block]\nlast"), 300);
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        const QTextBlock first = editor.view.document()->firstBlock();
        QVERIFY(first.layout()->lineCount() > 2);

        // Down moves through the wrapped lines of one paragraph first.
        editor.view.moveCursor(QTextCursor::Start);
        QTest::keyClick(&editor.view, Qt::Key_Down);
        const int secondLine = editor.view.textCursor().position();
        QCOMPARE(secondLine, first.layout()->lineAt(1).textStart());

        // The block is as high as asked, and clicks on it land on its line.
        const QTextBlock block = first.next();
        QCOMPARE(editor.layout()->blockBox(block).height(), 100.0);
        const QRectF rect = editor.layout()->presentationRect(block);
        QCOMPARE(editor.layout()->hitTest(rect.center(), Qt::FuzzyHit), block.position());

        // A selection runs from the last line across the block.
        editor.view.moveCursor(QTextCursor::End);
        editor.view.moveCursor(QTextCursor::Up, QTextCursor::KeepAnchor);
        editor.view.moveCursor(QTextCursor::Up, QTextCursor::KeepAnchor);
        const QTextCursor cursor = editor.view.textCursor();
        QVERIFY(cursor.selectionStart() < block.position());
        QVERIFY(cursor.selectedText().contains(QStringLiteral("[block]")));

        // The block's hidden source is laid out once for its text: it stays
        // on one line at another width, and is laid out again once edited.
        const auto hiddenLine = [&] {
            const QTextLayout *layout = editor.view.document()->firstBlock().next().layout();
            return layout->lineCount() == 1 ? layout->lineAt(0).textLength() : -1;
        };
        QCOMPARE(hiddenLine(), 7);
        editor.view.resize(200, 300);
        editor.layout()->invalidate({ block.position(), block.length() });
        QCOMPARE(hiddenLine(), 7);
        QCOMPARE(editor.layout()->blockBox(block).height(), 100.0);
        QTextCursor edit(block);
        edit.movePosition(QTextCursor::EndOfBlock);
        edit.insertText(QStringLiteral("x"));
        QCOMPARE(editor.layout()->blockBox(block).height() < 100.0, true);
        edit.deletePreviousChar();
        QCOMPARE(hiddenLine(), 7);
        QCOMPARE(editor.layout()->blockBox(block).height(), 100.0);
        QCOMPARE(editor.layout()->hitTest(editor.layout()->presentationRect(block).center(), Qt::FuzzyHit),
            block.position());
    }

    void clicksOnCheckboxesAndCards()
    {
        Editor editor(QStringLiteral("- [ ] milk\ntask title"));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        std::vector<int> ticked;
        std::vector<int> opened;
        QObject::connect(&editor.view, &EditorTextView::checkboxClicked, &editor.view,
            [&](int position) { ticked.push_back(position); });
        QObject::connect(&editor.view, &EditorTextView::taskCardClicked, &editor.view,
            [&](int position) { opened.push_back(position); });
        const QTextBlock first = editor.view.document()->firstBlock();
        const QRectF box = editor.layout()->blockBox(first);
        const auto checklist
            = std::dynamic_pointer_cast<CheckableLineFragment>(editor.layout()->fragment(first));
        const QPointF boxCentre = checklist->checkboxRect().center() + box.topLeft();
        const auto click = [&](QPointF documentPoint) {
            const int scroll = editor.view.verticalScrollBar()->value();
            QTest::mouseClick(
                editor.view.viewport(), Qt::LeftButton, {}, (documentPoint - QPointF(0, scroll)).toPoint());
        };
        const int caret = editor.view.textCursor().position();
        click(boxCentre);
        QCOMPARE(ticked, std::vector<int> { 0 });
        QCOMPARE(editor.view.textCursor().position(), caret);
        // 4 px to the left of the box still ticks; 7 px does not.
        click(QPointF(checklist->checkboxRect().left() - 4 + box.left(), boxCentre.y()));
        QCOMPARE(ticked.size(), std::size_t(2));

        const QTextBlock task = first.next();
        const QRectF taskBox = editor.layout()->blockBox(task);
        const auto card = std::dynamic_pointer_cast<TaskBlockLayoutFragment>(editor.layout()->fragment(task));
        click(QPointF(card->firstLineBounds().left() + 10, card->firstLineBounds().bottom() + 10)
            + taskBox.topLeft());
        QCOMPARE(opened, std::vector<int> { task.position() });
        // The title itself takes the caret.
        click(card->firstLineBounds().center() + taskBox.topLeft());
        QCOMPARE(opened.size(), std::size_t(1));
        QCOMPARE(editor.view.textCursor().block().blockNumber(), task.blockNumber());
    }

    void layoutIsLazyAndEditsStayLocal()
    {
        QStringList lines;
        for (int i = 0; i < 3000; ++i)
            lines << QStringLiteral("line %1 with some words").arg(i);
        Editor editor(lines.join(u'\n'));
        // Painting the window lays out what it shows (and a little more);
        // the rest follows while the event loop is idle.
        editor.view.viewport()->grab();
        QVERIFY(editor.layout()->laidOutCount() > 10);
        QVERIFY(editor.layout()->laidOutCount() < 100);
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        QTRY_COMPARE(editor.layout()->laidOutCount(), 3000);
        const qreal height = editor.layout()->documentSize().height();

        // An edit lays out its own line again, not the others.
        editor.source.requests = 0;
        QTextCursor cursor(editor.view.document()->findBlockByNumber(10));
        cursor.insertText(QStringLiteral("x"));
        QCOMPARE(editor.source.requests, 1);
        QCOMPARE(editor.layout()->documentSize().height(), height);
        cursor.insertText(QStringLiteral("\n"));
        QVERIFY(editor.source.requests <= 3);
        QVERIFY(editor.layout()->documentSize().height() > height);
        QCOMPARE(editor.layout()->laidOutCount(), 3001);

        // Ctrl+End reaches the last line at once.
        editor.view.moveCursor(QTextCursor::End);
        QVERIFY(editor.view.verticalScrollBar()->value() > 0);
    }

    // Where the blocks stand is worked out only as far as something asks:
    // neither the first screen, nor the idle layout, nor an edit that moves
    // every line below it goes over the rest of a long text again.
    void blocksArePlacedAsFarAsShown()
    {
        constexpr int lineCount = 20000;
        QStringList lines;
        for (int i = 0; i < lineCount; ++i)
            lines << QStringLiteral("line %1 with some words").arg(i);
        Editor editor(lines.join(u'\n'));
        MarkdownDocumentLayout *layout = editor.layout();
        QTextDocument *document = editor.view.document();
        const auto placedSince = [layout](const MarkdownDocumentLayout::Work &before) {
            return layout->work().blocksPlaced - before.blocksPlaced;
        };

        MarkdownDocumentLayout::Work before = layout->work();
        editor.view.viewport()->grab();
        QVERIFY2(placedSince(before) < 200, qPrintable(QString::number(placedSince(before))));

        // The idle layout places each block about once, however many slices
        // it takes.
        before = layout->work();
        QTRY_COMPARE_WITH_TIMEOUT(layout->laidOutCount(), lineCount, 60000);
        QVERIFY2(placedSince(before) < 2 * lineCount, qPrintable(QString::number(placedSince(before))));

        // A new line near the top moves all the others down; the ones shown
        // are placed again, the rest when they are asked for.
        before = layout->work();
        QTextCursor cursor(document->findBlockByNumber(10));
        cursor.insertText(QStringLiteral("\n"));
        editor.view.viewport()->grab();
        QVERIFY2(placedSince(before) < 200, qPrintable(QString::number(placedSince(before))));
        QVERIFY(layout->work().blocksLaidOut - before.blocksLaidOut < 200);

        // Asked for, they stand where they belong: each below the one before,
        // the last at the bottom of the document.
        for (const int index : { 9, 10, 11, 12, 5000, lineCount }) {
            const QTextBlock block = document->findBlockByNumber(index);
            QCOMPARE(layout->blockBox(block).top(), layout->blockBox(block.previous()).bottom());
        }
        QCOMPARE(layout->documentSize().height(),
            layout->blockBox(document->lastBlock()).bottom() + MarkdownDocumentLayout::kVerticalInset);
        QCOMPARE(document->lastBlock().layout()->position().y(), layout->blockBox(document->lastBlock()).top());
    }

    // A text of megabytes is laid out where it is shown, and not ahead in
    // idle time (which would cost a minute and a gigabyte for 20 MB); a
    // shorter one is laid out ahead to its end.
    void onlyShorterTextsAreLaidOutAhead()
    {
        const QString line = QStringLiteral("line with some words to fill it\n");
        Editor editor(line.repeated(MarkdownDocumentLayout::kLayOutAheadLength / int(line.size()) + 1));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        MarkdownDocumentLayout *layout = editor.layout();
        editor.view.viewport()->grab();
        const qint64 shown = layout->work().blocksLaidOut;
        QVERIFY(!layout->laysOutAhead());
        QTest::qWait(300);
        QCOMPARE(layout->work().blocksLaidOut, shown);
        // Scrolled, it lays out what comes into view.
        QTest::keyClick(&editor.view, Qt::Key_PageDown);
        editor.view.viewport()->grab();
        QVERIFY(layout->work().blocksLaidOut > shown);
        QVERIFY(layout->work().blocksLaidOut < shown + 100);

        Editor shorter(line.repeated(2000));
        QVERIFY(shorter.layout()->laysOutAhead());
        QTRY_COMPARE(shorter.layout()->laidOutCount(), 2001);
        QVERIFY(!shorter.layout()->laysOutAhead());
    }

    // A jump far down a long text that is not laid out yet lays out what
    // the view shows there, not every line above it; the caret lands where
    // asked; the lines above, laid out later, leave the text the view shows
    // where it is, though their estimated heights were wrong (hidden markup
    // the estimate counts as wide, lines that do not wrap).
    void farJumpsLayOutOnlyWhatTheyShow_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<double>("barFraction");
        QTest::newRow("Ctrl+End") << true << 0.0;
        QTest::newRow("scroll bar to the end") << false << 1.0;
        QTest::newRow("scroll bar to the middle") << false << 0.5;
    }
    void farJumpsLayOutOnlyWhatTheyShow()
    {
        QFETCH(bool, byKey);
        QFETCH(double, barFraction);
        constexpr int lineCount = 12000;
        QStringList lines;
        for (int i = 0; i < lineCount; ++i) {
            if (i % 3 == 0)
                lines << QStringLiteral("**%1**").arg(QString(40, u'i')).repeated(3);
            else
                lines << (i % 3 == 1 ? QString() : QStringLiteral("line %1 with some words").arg(i));
        }
        Editor editor(lines.join(u'\n'));
        QVERIFY(QTest::qWaitForWindowExposed(&editor.view));
        MarkdownDocumentLayout *layout = editor.layout();
        QScrollBar *bar = editor.view.verticalScrollBar();
        // What the jump lays out, not the idle layout.
        layout->holdIdleLayout(true);
        QVERIFY(layout->laidOutCount() < 1000);
        const qint64 before = layout->work().blocksLaidOut;
        if (byKey)
            QTest::keyClick(&editor.view, Qt::Key_End, Qt::ControlModifier);
        else
            bar->setValue(int(bar->maximum() * barFraction));
        editor.view.viewport()->grab();
        const qint64 laidOut = layout->work().blocksLaidOut - before;
        QVERIFY2(laidOut < 100, qPrintable(QString::number(laidOut)));
        const QRect viewport = editor.view.viewport()->rect();
        if (byKey) {
            QVERIFY(editor.view.textCursor().atEnd());
            QVERIFY(viewport.contains(editor.view.cursorRect()));
        }
        if (barFraction == 1.0)
            QCOMPARE(bar->value(), bar->maximum());

        // Every line above is laid out in idle slices; the line in the
        // middle of the view stays where it is on the screen, and a view at
        // the end stays at the end.
        const QTextBlock shown = layout->blockAt(editor.view.documentPoint(viewport.center()));
        const auto onScreen = [&] { return layout->blockBox(shown).top() - bar->value(); };
        const qreal y = onScreen();
        const QRect caret = editor.view.cursorRect();
        const qreal height = layout->documentSize().height();
        layout->holdIdleLayout(false);
        QTRY_COMPARE_WITH_TIMEOUT(layout->laidOutCount(), lineCount, 60000);
        QVERIFY(std::abs(layout->documentSize().height() - height) > 1000);
        if (barFraction == 1.0)
            QCOMPARE(bar->value(), bar->maximum());
        else
            QVERIFY2(std::abs(onScreen() - y) <= 1, qPrintable(QStringLiteral("%1 %2").arg(onScreen()).arg(y)));
        if (byKey)
            QVERIFY(std::abs(editor.view.cursorRect().top() - caret.top()) <= 1);
    }
};

QTEST_MAIN(TestDocumentLayout)
#include "tst_documentlayout.moc"
