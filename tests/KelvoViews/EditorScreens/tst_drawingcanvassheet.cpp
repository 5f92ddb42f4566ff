/*
 * Exercises the drawing canvas, first as a sheet on its own and then inside the note and file
 * pages that open it. Mouse drags on the canvas become strokes in the sheet's model, Done hands
 * the drawing and its picture over, and the page stores them and embeds the picture in its
 * Markdown. The AI tests go on from there: the stored picture is sent to a fake provider and the
 * reviewed answer is appended to the note. Page, sheet and test share one workspace, through which
 * drawing is started and errors are reported.
 */
#include "../../KelvoState/AI/FakeAISettings.h"
#include "../../KelvoState/Workspace/DocumentFixture.h"
#include "DesignSystem/DSAlert.h"
#include "DrawingKit/DrawingFormat.h"
#include "FakeAIProvider.h"
#include "KelvoState/AI/AIController.h"
#include "KelvoViews/AI/AICapsuleButton.h"
#include "KelvoViews/AI/AIResultSheet.h"
#include "KelvoViews/AI/AISheetScaffold.h"
#include "KelvoViews/EditorScreens/DrawingCanvasSheet.h"
#include "KelvoViews/EditorScreens/DrawingCanvasView.h"
#include "KelvoViews/EditorScreens/DrawingSheetHost.h"
#include "KelvoViews/EditorScreens/DrawingToolButton.h"
#include "KelvoViews/EditorScreens/FileEditorScreen.h"
#include "KelvoViews/EditorScreens/NoteEditorScreen.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownDocumentLayout.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "PersistenceKit/Asset.h"
#include "PersistenceKit/TodoTask.h"

#include <QColorDialog>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace kelvo;
using namespace kelvo::test;

using Tool = DrawingCanvasModel::Tool;
using StrokeSize = DrawingCanvasModel::StrokeSize;

namespace {

// Points are in canvas coordinates. The stop halfway, at (70, 50) for a drag from (20, 20) to
// (120, 80), gives the stroke a point between its ends. With `release` false the button stays down
// and the stroke stays unfinished.
void drag(QWidget *canvas, QPoint from, QPoint to, bool release = true)
{
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, (from + to) / 2);
    QTest::mouseMove(canvas, to);
    if (release)
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
}

QPushButton *questionButton(DSAlert *question, const QString &text)
{
    return question->button(text);
}

} // namespace

class TestDrawingCanvasSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // A new fixture for each test brings new canvas defaults: the first test hides the grid, and a
    // later one counts on it being shown again.
    void init() { m_fixture = std::make_unique<DocumentFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void startsWithThePenAndKeepsOnlyTheGrid()
    {
        auto sheet = makeSheet();
        QVERIFY(sheet->toolButton(Tool::pen)->isChecked());
        QVERIFY(sheet->sizeButton(StrokeSize::regular)->isChecked());
        QVERIFY(sheet->swatches().first()->isChecked());
        QCOMPARE(sheet->swatches().size(), 9);
        QVERIFY(!sheet->doneButton()->isEnabled());
        QVERIFY(!sheet->undoButton()->isEnabled() && !sheet->redoButton()->isEnabled());
        QVERIFY(sheet->showsGrid());
        QCOMPARE(sheet->gridButton()->toolTip(), QStringLiteral("Hide grid"));

        sheet->toolButton(Tool::highlighter)->click();
        sheet->sizeButton(StrokeSize::thick)->click();
        sheet->swatches().at(3)->click();
        sheet->gridButton()->click();
        QCOMPARE(sheet->gridButton()->toolTip(), QStringLiteral("Show grid"));
        QCOMPARE(sheet->model().strokeWidth(), 21.6);

        // The first sheet is still open, so the grid choice must have been stored at the click and
        // not on closing. Tool, size and ink are not carried over and start from their defaults.
        auto next = makeSheet();
        QCOMPARE(next->model().tool(), Tool::pen);
        QCOMPARE(next->model().strokeSize(), StrokeSize::regular);
        QCOMPARE(next->model().inkColor(), DrawingCanvasModel::defaultInk());
        QVERIFY(!next->showsGrid());
        // The canvas is asked as well as the sheet, since the stored setting has to reach the
        // widget that paints the grid.
        QVERIFY(!next->canvas()->showsGrid());
    }

    void swatchesAndTheColourWell()
    {
        auto sheet = makeSheet();
        sheet->toolButton(Tool::eraser)->click();
        // No swatch is selected while erasing.
        for (DrawingToolButton *swatch : sheet->swatches())
            QVERIFY(!swatch->isChecked());
        // A swatch goes back to the pen.
        sheet->swatches().at(6)->click();
        QCOMPARE(sheet->model().tool(), Tool::pen);
        QVERIFY(sheet->swatches().at(6)->isChecked());
        // A colour from the well keeps the tool, the eraser too.
        sheet->toolButton(Tool::eraser)->click();
        sheet->colorWell()->click();
        // The dialog is not assumed to exist as soon as the click returns, so the test waits for
        // it.
        QTRY_VERIFY(sheet->colorDialog());
        sheet->colorDialog()->setCurrentColor(QColor(0x12, 0x34, 0x56));
        sheet->colorDialog()->accept();
        QCOMPARE(sheet->model().inkColor(), QColor(0x12, 0x34, 0x56));
        // This is where the well differs from a swatch, which would have switched back to the pen.
        QCOMPARE(sheet->model().tool(), Tool::eraser);
        QCOMPARE(sheet->colorWell()->color(), QColor(0x12, 0x34, 0x56));
    }

    void drawUndoRedoWithButtonsAndKeys()
    {
        auto sheet = makeSheet();
        drag(sheet->canvas(), { 20, 20 }, { 120, 80 });
        QCOMPARE(sheet->model().strokes().size(), 1);
        QVERIFY(sheet->doneButton()->isEnabled());
        QVERIFY(sheet->undoButton()->isEnabled());

        // The keys go to the canvas because it holds the focus while drawing, and the sheet's
        // shortcuts have to work from there.
        QTest::keyClick(sheet->canvas(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(sheet->model().strokes().isEmpty());
        // Done follows the strokes and not the history: with the single stroke undone there is
        // nothing to save, although redo is possible.
        QVERIFY(!sheet->doneButton()->isEnabled() && !sheet->undoButton()->isEnabled());
        QVERIFY(sheet->redoButton()->isEnabled());
        QTest::keyClick(sheet->canvas(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(sheet->model().strokes().size(), 1);
        sheet->undoButton()->click();
        sheet->redoButton()->click();
        QCOMPARE(sheet->model().strokes().size(), 1);
        // Return with no strokes does nothing; with strokes it is Done.
        QSignalSpy saved(sheet.get(), &DrawingCanvasSheet::saved);
        QSignalSpy dismissed(sheet.get(), &DrawingCanvasSheet::dismissed);
        sheet->undoButton()->click();
        QTest::keyClick(sheet->canvas(), Qt::Key_Return);
        // The sum is zero only if neither signal was emitted.
        QCOMPARE(saved.count() + dismissed.count(), 0);
        sheet->redoButton()->click();
        QTest::keyClick(sheet->canvas(), Qt::Key_Return);
        // Done emits both signals, `saved` with the result and `dismissed` to close the sheet.
        QCOMPARE(saved.count(), 1);
        QCOMPARE(dismissed.count(), 1);
    }

    void doneHandsOverTheDrawingWithoutTheGrid()
    {
        auto sheet = makeSheet();
        QVERIFY(sheet->showsGrid());
        sheet->toolButton(Tool::rectangle)->click();
        drag(sheet->canvas(), { 30, 30 }, { 100, 70 });
        QSignalSpy saved(sheet.get(), &DrawingCanvasSheet::saved);
        QSignalSpy dismissed(sheet.get(), &DrawingCanvasSheet::dismissed);
        sheet->doneButton()->click();
        QCOMPARE(saved.count(), 1);
        QCOMPARE(dismissed.count(), 1);
        // The signal carries the editable strokes first and the rendered picture second.
        const Drawing drawing = saved.first().at(0).value<Drawing>();
        const QImage image = saved.first().at(1).value<QImage>();
        QCOMPARE(drawing.strokes, sheet->model().strokes());
        // The picture has two pixels to a point, so 400 by 240 pixels cover 200 by 120 points,
        // more than the rectangle, which ends at (100, 70).
        QCOMPARE(image.size(), QSize(400, 240));
        // Where the grid lies on screen (24, 24 pt) the image is clear.
        QCOMPARE(qAlpha(image.pixel(48, 48)), 0);
        QCOMPARE(qAlpha(image.pixel(48 + 1, 200)), 0);
        // Pixel (60, 100) is point (30, 50): on the rectangle's left edge at x = 30 and between
        // its top at 30 and its bottom at 70. This shows that the picture is not simply empty.
        QVERIFY(qAlpha(image.pixel(60, 100)) > 0);
    }

    void cancelAsksOnlyAfterChanges_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("asks");
        QTest::newRow("unchanged drawing") << QStringLiteral("nothing") << false;
        // Undoing brings the strokes back to what they were, yet the sheet still asks, so the
        // question does not rest on comparing strokes.
        QTest::newRow("drawn and undone") << QStringLiteral("undone") << true;
        QTest::newRow("during a drag") << QStringLiteral("dragging") << true;
        QTest::newRow("only tools changed") << QStringLiteral("tools") << false;
    }
    void cancelAsksOnlyAfterChanges()
    {
        QFETCH(QString, how);
        QFETCH(bool, asks);
        // Starting from a drawing with a stroke in it sets the "nothing" row apart from an empty
        // canvas: existing strokes alone are no reason to ask.
        DrawingCanvasModel existing;
        existing.commitStroke({ { 5, 5 }, { 50, 50 } });
        auto sheet = makeSheet(existing.drawing());
        QSignalSpy dismissed(sheet.get(), &DrawingCanvasSheet::dismissed);
        if (how == u"undone") {
            drag(sheet->canvas(), { 20, 100 }, { 120, 100 });
            sheet->undoButton()->click();
        } else if (how == u"dragging") {
            // The button is never released, so the model has not committed the stroke when Escape
            // arrives, but the user would still lose it.
            drag(sheet->canvas(), { 20, 100 }, { 120, 100 }, false);
        } else if (how == u"tools") {
            sheet->toolButton(Tool::ellipse)->click();
            sheet->gridButton()->click();
        }
        // Escape takes the same way out as the Cancel button, which is used for the second attempt
        // further down.
        QTest::keyClick(sheet->canvas(), Qt::Key_Escape);
        if (!asks) {
            QCOMPARE(dismissed.count(), 1);
            QVERIFY(!sheet->discardQuestion());
            return;
        }
        QCOMPARE(dismissed.count(), 0);
        DSAlert *question = sheet->discardQuestion();
        QVERIFY(question);
        QCOMPARE(question->title(), QStringLiteral("Discard this drawing?"));
        QCOMPARE(question->message(), QStringLiteral("Your strokes will not be saved."));
        // The question's own Cancel keeps everything.
        question->cancelButton()->click();
        QCOMPARE(dismissed.count(), 0);
        // Holds for both asking rows: the undone stroke is gone and the unfinished one was not
        // added, which leaves the single stroke the sheet was opened with.
        QCOMPARE(sheet->model().strokes(), existing.strokes());
        sheet->cancelButton()->click();
        // Turning the question down must not use it up; a second Cancel brings it back.
        QTRY_VERIFY(sheet->discardQuestion());
        questionButton(sheet->discardQuestion(), QStringLiteral("Discard Changes"))->click();
        QCOMPARE(dismissed.count(), 1);
    }

    void notePageDrawsSavesAndReopens()
    {
        Note *note = m_fixture->note(QStringLiteral("First line\n"));
        NoteEditorScreen page(note->id(), workspace(), nullptr);
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!page.drawingHost()->sheet());

        workspace().startDrawing();
        DrawingCanvasSheet *sheet = page.drawingHost()->sheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->geometry(), page.rect());
        // The canvas takes the focus on opening, otherwise undo, Return and Escape would go to the
        // editor underneath.
        QCOMPARE(page.focusWidget(), sheet->canvas());
        drag(sheet->canvas(), { 40, 40 }, { 200, 120 });
        sheet->doneButton()->click();
        // The session ends during the click, while the sheet itself may go a little later and is
        // waited for.
        QVERIFY(!workspace().drawingSession());
        QTRY_VERIFY(!page.drawingHost()->sheet());

        QCOMPARE(note->assets().size(), 1);
        const Asset *asset = note->assets().first();
        const QString embed = QStringLiteral("![Drawing](%1)").arg(asset->relativePath());
        QVERIFY2(page.document()->text().contains(embed), qPrintable(page.document()->text()));

        // The editor asks to edit it: the canvas opens on its strokes.
        workspace().editDrawing(asset->relativePath());
        sheet = page.drawingHost()->sheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->model().strokes().size(), 1);
        sheet->toolButton(Tool::line)->click();
        drag(sheet->canvas(), { 40, 200 }, { 300, 200 });
        sheet->doneButton()->click();
        // Saving an edited drawing rewrites the asset it came from. There is still one asset, now
        // with the old stroke and the new line, and the text keeps its single embed.
        QCOMPARE(note->assets().size(), 1);
        QCOMPARE(DrawingFormat::decode(*asset->drawingData())->strokes.size(), 2);
        QCOMPARE(page.document()->text().count(embed), 1);
    }

    // With an AI service the note's drawing offers "convert to text": its
    // picture goes to the provider, the reply waits for review, and the
    // review appends it to the note. The action follows the service.
    void notePageConvertsTheDrawingWithAI()
    {
        DrawnNotePage drawn;
        openDrawnNotePage(drawn, false);
        // A failed check inside the helper only returns from the helper. Without this test the
        // code below would go on with a half-filled `drawn`.
        if (QTest::currentTestFailed())
            return;
        // Editing a drawing needs no service; converting it does.
        QVERIFY(drawn.drawingBlock()->canEdit());
        QVERIFY(!drawn.drawingBlock()->canConvert());

        drawn.settings->setAIProvider(AIProviderKind::claude);
        // The block view is fetched anew on each try, because the editor may replace it when the
        // service changes and may have none for a moment.
        QTRY_VERIFY(drawn.drawingBlock() && drawn.drawingBlock()->canConvert());
        drawn.provider->enqueueText(QStringLiteral(
            R"({"title":"Shopping","markdown":"- milk\n- bread","tasks":[{"title":"Buy milk","due_date":null}]})"));
        drawn.clickConvert();
        QTRY_COMPARE(drawn.provider->answeredCount(), 1);
        // The provider receives the very bytes of the stored asset.
        QCOMPARE(drawn.provider->lastCall().pngImage, drawn.asset->data());
        AIController &ai = *workspace().ai();
        QTRY_VERIFY(ai.result());
        // The result remembers the note it came from, so the review knows where to write.
        QCOMPARE(ai.result()->targetNoteID, drawn.note->id());
        QCOMPARE(std::get<BrainDump>(ai.result()->kind).markdown, QStringLiteral("- milk\n- bread"));

        // The test builds the review sheet itself from the waiting result. Confirming writes to
        // the note and clears the result, so it cannot be applied twice.
        AIResultSheet review(*ai.result(), workspace());
        review.frame()->confirmButton()->click();
        QVERIFY(!ai.result());
        const QString written = drawn.page->document()->text();
        // The drawing's embed stays. The markdown follows after a blank line, then the task as an
        // unchecked item whose trailing comment ties it to the stored task.
        QVERIFY2(written.contains(drawn.asset->relativePath())
                && written.contains(QStringLiteral("\n\n- milk\n- bread\n\n- [ ] Buy milk <!-- kelvo:task:")),
            qPrintable(written));
        const QList<TodoTask *> tasks = m_fixture->context().fetch<TodoTask>();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.first()->noteID(), drawn.note->id());

        drawn.settings->setAIProvider(std::nullopt);
        QTRY_VERIFY(drawn.drawingBlock() && !drawn.drawingBlock()->canConvert());
    }

    // A drawing whose picture cannot be read when "convert to text" is
    // chosen: the user is told, and nothing goes to the provider.
    void unreadableDrawingIsReportedNotConverted()
    {
        DrawnNotePage drawn;
        openDrawnNotePage(drawn, true);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(drawn.drawingBlock() && drawn.drawingBlock()->canConvert());
        // The path is resolved the way the document resolves it, which gives the file behind the
        // embed. It is removed after the editor has shown the drawing, so the convert button is
        // still there to click.
        const QString picture = drawn.page->document()->resolvedUrl(drawn.asset->relativePath()).toLocalFile();
        QVERIFY(QFile::remove(picture));
        QVERIFY(!workspace().lastErrorMessage());

        drawn.clickConvert();
        // The message is set during the click, before any request could be made.
        QVERIFY(workspace().lastErrorMessage());
        QVERIFY(workspace().lastErrorMessage()->startsWith(u"The drawing couldn't be read."));
        QCOMPARE(drawn.provider->answeredCount(), 0);
        // Together with the count of zero answers this rules out a request that is still waiting
        // for its reply.
        QVERIFY(!workspace().ai()->inFlight());
    }

    void filePageWritesBesideTheFile()
    {
        const QString file = m_fixture->writeLinked(QStringLiteral("Trip.md"), "# Trip\n");
        FileEditorScreen page(file, workspace(), nullptr);
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        workspace().startDrawing();
        DrawingCanvasSheet *sheet = page.drawingHost()->sheet();
        QVERIFY(sheet);
        drag(sheet->canvas(), { 40, 40 }, { 200, 120 });
        // Cancel with a stroke asks; Done stores.
        sheet->doneButton()->click();
        // A linked file has no note to hold assets, so the picture goes into an `assets` folder
        // beside it and the embed uses the path relative to the file.
        QVERIFY(QFileInfo::exists(m_fixture->linkedFile(QStringLiteral("assets/drawing.png"))));
        QVERIFY(page.document()->text().contains(QStringLiteral("![Drawing](assets/drawing.png)")));
        QTRY_VERIFY(!page.drawingHost()->sheet());
    }

private:
    // A note page whose note holds one drawing, drawn and stored through the
    // canvas, with an AI service over a fake provider.
    struct DrawnNotePage
    {
        // Shared with the service that the settings create, so a test can queue answers and read
        // calls from outside.
        std::shared_ptr<FakeAIProvider> provider = std::make_shared<FakeAIProvider>();
        // Declared before `page`, which is given a plain pointer to it: members are destroyed in
        // reverse order, so the page goes first.
        std::unique_ptr<AppSettings> settings;
        Note *note = nullptr;
        std::unique_ptr<NoteEditorScreen> page;
        // Borrowed like `note`; both belong to the workspace's data and are not freed here.
        const Asset *asset = nullptr;
        QTextBlock block;

        EditorTextView *text() const { return page->editor()->textView(); }
        // The drawing's block as the editor shows it; null until it does.
        const DrawingBlockView *drawingBlock() const
        {
            const std::optional<BlockPresentation> &shown = text()->documentLayout()->presentation(block);
            return shown ? shown->drawing() : nullptr;
        }
        // Clicks the drawing's "convert to text" button.
        void clickConvert() const
        {
            // The layout's rectangle is in document coordinates while the click needs viewport
            // ones, hence the scroll offset is taken off: a centre at y = 300 with the bar at 100
            // is clicked at y = 200. The drawing must already be shown, since its view is used
            // unchecked.
            const QRectF rect = text()->documentLayout()->presentationRect(block);
            const QPointF button = drawingBlock()->convertButtonRect(rect).center();
            QTest::mouseClick(text()->viewport(), Qt::LeftButton, {},
                (button - QPointF(0, text()->verticalScrollBar()->value())).toPoint());
        }
    };

    // Fills `drawn`, with the AI provider chosen before the page opens when
    // `withAI` is set, and waits until the editor shows the drawing.
    void openDrawnNotePage(DrawnNotePage &drawn, bool withAI)
    {
        // The lambda below captures this copy, so it holds its own share of the provider and does
        // not refer back to `drawn`.
        const std::shared_ptr<FakeAIProvider> provider = drawn.provider;
        drawn.settings = fakeAISettings(
            m_fixture->path(QStringLiteral("settings.json")), [provider] { return fakeService(provider); },
            false);
        if (withAI)
            drawn.settings->setAIProvider(AIProviderKind::claude);
        drawn.note = m_fixture->note(QStringLiteral("First line\n"));
        drawn.page = std::make_unique<NoteEditorScreen>(drawn.note->id(), workspace(), nullptr, drawn.settings.get());
        drawn.page->resize(900, 600);
        drawn.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(drawn.page.get()));
        workspace().startDrawing();
        drag(drawn.page->drawingHost()->sheet()->canvas(), { 40, 40 }, { 200, 120 });
        drawn.page->drawingHost()->sheet()->doneButton()->click();
        QVERIFY(!drawn.note->assets().isEmpty());
        drawn.asset = drawn.note->assets().first();
        // The embed is written when Done is clicked, so the block can be looked up only after
        // that. The asset's path identifies the line.
        drawn.block = drawn.text()->document()->find(drawn.asset->relativePath()).block();
        QTRY_VERIFY(drawn.drawingBlock());
    }

    std::unique_ptr<DrawingCanvasSheet> makeSheet(const Drawing &drawing = {})
    {
        // Sheets of one test share the workspace's defaults, which is how a setting made in one
        // can show up in the next.
        auto sheet = std::make_unique<DrawingCanvasSheet>(drawing, workspace().defaults());
        sheet->resize(720, 480);
        sheet->show();
        // A function that returns a value cannot use QVERIFY, so a sheet that does not appear ends
        // the whole run.
        if (!QTest::qWaitForWindowExposed(sheet.get()))
            qFatal("The sheet did not show");
        return sheet;
    }
    WorkspaceState &workspace() const { return m_fixture->workspace(); }

    // Pages and sheets are locals of the tests, so they are gone before cleanup() drops the
    // workspace they refer to.
    std::unique_ptr<DocumentFixture> m_fixture;
};

QTEST_MAIN(TestDrawingCanvasSheet)
#include "tst_drawingcanvassheet.moc"
