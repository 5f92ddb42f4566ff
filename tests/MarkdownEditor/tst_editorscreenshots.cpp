// Renders a note with every kind of line in the light and the dark
// appearance, with the caret away from all markup and with the caret inside
// a link, a code block and a table, and writes the pictures to
// KELVO_GALLERY_DIR (or a temporary folder) for a person to look at. The
// checks here catch what a picture shows at a glance: markup drawn where it
// should be hidden, blocks missing, text running out of the window.

#include "DesignSystem/DSColor.h"
#include "MarkdownEditor/core/RevealController.h"
#include "MarkdownEditor/view/EditorCoordinator.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownDocumentLayout.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"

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
        MarkdownEditorView::Callbacks callbacks;
        callbacks.isDrawingAsset = [](const QString &path) { return path.startsWith(u"assets/drawing"); };
        callbacks.onEditDrawing = [](const QString &) {};
        callbacks.onConvertDrawing = [](const QString &) {};
        const auto meta = [](const QString &id) -> std::optional<TaskBlockMetadata> {
            if (!id.startsWith(u"0A1B"))
                return std::nullopt;
            TaskBlockMetadata data;
            data.listName = QStringLiteral("Errands");
            data.detail = QStringLiteral("Tomorrow");
            data.hasRepeat = true;
            data.isImportant = true;
            return data;
        };

        QWidget window;
        window.setPalette(paletteFor(dark));
        window.setAutoFillBackground(true);
        auto *editor = new MarkdownEditorView(&document, nullptr, meta, callbacks, &window);
        editor->setGeometry(24, 0, 680, 2200);
        window.resize(728, 2200);
        window.show();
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
        QCOMPARE(coordinator->model().reveal().revealedRanges().empty(),
            caretIn.isEmpty() || caretIn == u"Saturday");
    }

private:
    QTemporaryDir m_temp;
    QTemporaryDir m_assets;
    QString m_out;
};

QTEST_MAIN(TestEditorScreenshots)
#include "tst_editorscreenshots.moc"
