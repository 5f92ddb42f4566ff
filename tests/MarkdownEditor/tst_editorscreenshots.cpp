// Renders a note with every kind of line in the light and the dark
// appearance, with the caret away from all markup and with the caret inside
// a link, a code block and a table, and a note of long task titles and a
// wide table in a narrow and a wide window, and writes the pictures to
// KELVO_GALLERY_DIR (or a temporary folder) for a person to look at. The
// checks here catch what a picture shows at a glance: markup drawn where it
// should be hidden, blocks missing, text running out of the window.

#include "DesignSystem/DSColor.h"
#include "MarkdownEditor/core/RevealController.h"
#include "MarkdownEditor/view/EditorCoordinator.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownDocumentLayout.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "MarkdownEditor/view/TaskBlockLayoutFragment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

using namespace kelvo;

namespace {

// A note page's answers: drawings under assets/ offer both their actions.
class DrawingsHost final : public EditorScreenHost
{
public:
    bool isDrawingAsset(const QString &path) const override { return path.startsWith(u"assets/drawing"); }
    bool canEditDrawing() const override { return true; }
    bool canConvertDrawing() const override { return true; }
    bool pasteImage() override { return false; }
};

QPalette paletteFor(bool dark)
{
    const DSAppearance appearance(dark ? DSAppearance::Scheme::Dark : DSAppearance::Scheme::Light);
    QPalette palette;
    const QColor ground = DSColor::contentBackground().resolve(appearance);
    const QColor text = DSColor::textPrimary().resolve(appearance);
    palette.setColor(QPalette::Window, ground);
    palette.setColor(QPalette::Base, ground);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xE4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// What the host says of the tasks whose ids begin with "0A1B": none for
// the others.
MarkdownEditorView::TaskMetaLookup taskMeta(const QString &detail, bool hasAttachment, bool hasRepeat)
{
    return [=](const QString &id) -> std::optional<TaskBlockMetadata> {
        if (!id.startsWith(u"0A1B"))
            return std::nullopt;
        TaskBlockMetadata data;
        data.listName = QStringLiteral("Errands");
        data.detail = detail;
        data.hasAttachment = hasAttachment;
        data.hasRepeat = hasRepeat;
        data.isImportant = true;
        return data;
    };
}

// An editor over document in window, in the light or dark appearance, shown.
MarkdownEditorView *showEditor(QWidget &window, MarkdownDocument &document,
    MarkdownEditorView::TaskMetaLookup meta, EditorScreenHost *host, bool dark, const QRect &geometry,
    const QSize &windowSize)
{
    window.setPalette(paletteFor(dark));
    window.setAutoFillBackground(true);
    auto *editor = new MarkdownEditorView(&document, nullptr, std::move(meta), host, &window);
    editor->setGeometry(geometry);
    window.resize(windowSize);
    window.show();
    return editor;
}

QString readFixture()
{
    QFile file(QStringLiteral(KELVO_TEST_DATA_DIR "/fixture-note.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestEditorScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QByteArray dir = qgetenv("KELVO_GALLERY_DIR");
        m_out = dir.isEmpty() ? m_temp.path() : QString::fromLocal8Bit(dir);
        QDir().mkpath(m_out);
        QVERIFY(QDir().mkpath(m_assets.filePath(QStringLiteral("assets"))));
        // A photo and a drawing's picture; the third embed has no file.
        QImage photo(480, 200, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient sky(0, 0, 0, 200);
        sky.setColorAt(0, QColor(0x6A, 0x9F, 0xD8));
        sky.setColorAt(1, QColor(0xE8, 0xC8, 0x8A));
        painter.fillRect(photo.rect(), sky);
        painter.setBrush(QColor(0x3C, 0x5A, 0x3C));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(-60, 140, 360, 160));
        painter.end();
        QVERIFY(photo.save(m_assets.filePath(QStringLiteral("assets/photo.png"))));
        QImage drawing(300, 120, QImage::Format_ARGB32);
        drawing.fill(Qt::transparent);
        QPainter pen(&drawing);
        pen.setRenderHint(QPainter::Antialiasing);
        pen.setPen(QPen(QColor(0x55, 0x48, 0xC8), 4, Qt::SolidLine, Qt::RoundCap));
        pen.drawLine(20, 90, 120, 20);
        pen.drawLine(120, 20, 200, 100);
        pen.drawEllipse(QRect(210, 20, 70, 70));
        pen.end();
        QVERIFY(drawing.save(m_assets.filePath(QStringLiteral("assets/drawing-1.png"))));
    }

    void note_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("caretIn");
        QTest::addColumn<QString>("selectTo");
        QTest::newRow("light") << false << QString() << QString();
        QTest::newRow("dark") << true << QString() << QString();
        QTest::newRow("light, caret in link") << false << QStringLiteral("link to") << QString();
        QTest::newRow("dark, caret in code") << true << QStringLiteral("print(route)") << QString();
        QTest::newRow("light, caret in table") << false << QStringLiteral("Saturday") << QString();
        QTest::newRow("dark, selection")
            << true << QStringLiteral("Some **bold") << QStringLiteral("Pack the");
    }

    void note()
    {
        QFETCH(bool, dark);
        QFETCH(QString, caretIn);
        QFETCH(QString, selectTo);
        const QString text = readFixture();
        QVERIFY(!text.isEmpty());
        MarkdownDocument document(text, QUrl::fromLocalFile(m_assets.path() + u'/'), {});
        DrawingsHost host;
        QWidget window;
        MarkdownEditorView *editor
            = showEditor(window, document, taskMeta(QStringLiteral("Tomorrow"), false, true), &host, dark,
                { 24, 0, 680, 2200 }, { 728, 2200 });
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        EditorTextView *view = editor->textView();
        view->documentLayout()->ensureLaidOut();
        QCOMPARE(view->verticalScrollBar()->maximum(), 0); // the whole note fits

        QTextCursor cursor = view->textCursor();
        if (selectTo.isEmpty()) {
            cursor.setPosition(caretIn.isEmpty() ? int(text.size()) : int(text.indexOf(caretIn)) + 2);
        } else {
            cursor.setPosition(int(text.indexOf(caretIn)));
            cursor.setPosition(int(text.indexOf(selectTo)), QTextCursor::KeepAnchor);
        }
        view->setTextCursor(cursor);
        view->setFocus();
        QCoreApplication::processEvents();

        const QImage shot = window.grab().toImage();
        const QString name = QString::fromLatin1(QTest::currentDataTag())
                                 .replace(QStringLiteral(", "), QStringLiteral("-"))
                                 .replace(u' ', u'-');
        QVERIFY(shot.save(QDir(m_out).filePath(QStringLiteral("editor-%1.png").arg(name))));

        // What is hidden away from the caret and shown under it.
        EditorCoordinator *coordinator = editor->coordinator();
        const QTextBlock table = view->document()->findBlock(int(text.indexOf(u"| Saturday")));
        if (!selectTo.isEmpty())
            return;
        QCOMPARE(bool(view->documentLayout()->presentation(table)), caretIn != u"Saturday");
        const int fence = int(text.indexOf(u"```swift"));
        const QTextLine fenceLine = view->document()->findBlock(fence).layout()->lineAt(0);
        const bool fenceShown = fenceLine.naturalTextWidth() > 20;
        QCOMPARE(fenceShown, caretIn == u"print(route)");
        // A fence that shows its source stands inside its box, with no label
        // over it.
        const QTextBlock fenceBlock = view->document()->findBlock(fence);
        const auto code
            = std::dynamic_pointer_cast<CodeBlockLineFragment>(view->documentLayout()->fragment(fenceBlock));
        QVERIFY(code);
        QCOMPARE(code->language().has_value(), !fenceShown);
        QVERIFY(fenceLine.x() >= code->boxRect({}).left() + 8);
        QVERIFY(fenceLine.y() >= code->boxRect({}).top() + 4);
        QCOMPARE(coordinator->model().reveal().revealedRanges().empty(),
            caretIn.isEmpty() || caretIn == u"Saturday");
    }

    // Long task titles wrap inside their cards, before the detail and the
    // star, and a wide table fits the editor, in a narrow and a wide window.
    void narrowAndWide_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::newRow("520 light") << 520 << false;
        QTest::newRow("520 dark") << 520 << true;
        QTest::newRow("1000 light") << 1000 << false;
        QTest::newRow("1000 dark") << 1000 << true;
    }

    void narrowAndWide()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        const QString text = QStringLiteral(
            "# Garden party\n\n"
            "- [ ] Call Anna about the garden party on Saturday and ask whether she can bring the long "
            "folding table <!-- kelvo:task:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D -->\n"
            "- [ ] Buy lanterns <!-- kelvo:task:0A1B2C3D-0000-4A6B-8C7D-9E0F1A2B3C4D -->\n"
            "- [x] Return the library books that are already two weeks overdue before the fines grow "
            "<!-- kelvo:task:FFFF2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D -->\n\n"
            "| Item | Shop | Notes | Price | Quantity |\n"
            "|---|---|---|---:|---:|\n"
            "| Folding table | Garden centre | Ask for the long model with the steel legs, not the "
            "plastic one | 89.00 | 1 |\n"
            "| Lanterns | Market | Warm white, battery powered | 4.50 | 12 |\n\n"
            "Last line.\n");
        MarkdownDocument document(text, QUrl(), {});
        QWidget window;
        MarkdownEditorView *editor
            = showEditor(window, document, taskMeta(QStringLiteral("Saturday, 14 June"), true, false), {},
                dark, { 0, 0, width, 900 }, { width, 900 });
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        EditorTextView *view = editor->textView();
        MarkdownDocumentLayout *layout = view->documentLayout();
        layout->ensureLaidOut();
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        QCoreApplication::processEvents();
        const QImage shot = window.grab().toImage();
        QVERIFY(shot.save(QDir(m_out).filePath(
            QStringLiteral("editor-%1-%2.png").arg(width).arg(dark ? u"dark" : u"light"))));

        const qreal container = layout->containerWidth();
        bool wrapped = false;
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
            const QRectF box = layout->blockBox(block);
            if (const auto card
                = std::dynamic_pointer_cast<TaskBlockLayoutFragment>(layout->fragment(block))) {
                // Every title line lies on the card and left of the detail
                // and the star; the card ends inside its own line's box.
                const QRectF cardRect = card->cardRect();
                const qreal furniture = cardRect.right() - 34;
                QTextLayout *lines = block.layout();
                wrapped = wrapped || lines->lineCount() > 1;
                for (int i = 0; i < lines->lineCount(); ++i) {
                    const QTextLine line = lines->lineAt(i);
                    const QRectF bounds(line.x(), line.y(), line.naturalTextWidth(), line.height());
                    QVERIFY(cardRect.contains(bounds));
                    QVERIFY2(bounds.right() <= furniture, qPrintable(QString::number(bounds.right())));
                }
                QVERIFY(cardRect.bottom() >= lines->lineAt(lines->lineCount() - 1).rect().bottom() + 18);
                QVERIFY(cardRect.bottom() <= box.height());
                QVERIFY(cardRect.right() <= container);
            }
            if (const std::optional<BlockPresentation> &shown = layout->presentation(block);
                shown && shown->tableRow()) {
                const QRectF frame = shown->tableRow()->frameRect(layout->presentationRect(block));
                QVERIFY2(frame.right() <= container, qPrintable(QString::number(frame.right())));
            }
        }
        QVERIFY(wrapped);
    }

private:
    QTemporaryDir m_temp;
    QTemporaryDir m_assets;
    QString m_out;
};

QTEST_MAIN(TestEditorScreenshots)
#include "tst_editorscreenshots.moc"
