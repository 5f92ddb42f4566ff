#pragma once

// A Markdown editor on screen over a host-backed document, for widget tests:
// its saves are recorded (and can be made to fail), its delayed save runs
// when the test says so, and it is driven through its text view.

#include "MarkdownEditor/core/EditorController.h"
#include "MarkdownEditor/core/MarkdownDocument.h"
#include "MarkdownEditor/view/EditorCoordinator.h"
#include "MarkdownEditor/view/EditorTextView.h"
#include "MarkdownEditor/view/MarkdownDocumentLayout.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"
#include "MarkdownEditor/view/SaveScheduler.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace kelvo::test {

// Whether actual is expected, where each `placeholder` in expected stands
// for a new marker id (an upper-case UUID).
inline bool matchesWithIds(
    const QString &actual, const QString &expected, const QString &placeholder = QStringLiteral("(ID)"))
{
    QString pattern = QRegularExpression::escape(expected);
    pattern.replace(QRegularExpression::escape(placeholder),
        QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(actual).hasMatch();
}

// Records what the editor schedules and runs it when told.
class FakeSaveScheduler final : public SaveScheduler
{
public:
    void schedule(std::chrono::milliseconds delay, std::function<void()> action) override
    {
        delays.push_back(delay);
        pending = std::move(action);
    }
    bool isPending() const override { return bool(pending); }
    void fire()
    {
        auto run = std::exchange(pending, nullptr);
        if (run)
            run();
    }

    std::vector<std::chrono::milliseconds> delays;
    std::function<void()> pending;
};

// The screen around an editor: its answers are what the test sets, and the
// pastes it was asked about are counted.
class FakeScreenHost final : public EditorScreenHost
{
public:
    bool isDrawingAsset(const QString &path) const override
    {
        return !drawingPrefix.isEmpty() && path.startsWith(drawingPrefix);
    }
    bool canEditDrawing() const override { return editsDrawings; }
    bool canConvertDrawing() const override { return convertsDrawings; }
    bool pasteImage() override
    {
        ++pastesAsked;
        return takesImage;
    }

    QString drawingPrefix; // empty: no embed is a drawing
    bool editsDrawings = false;
    bool convertsDrawings = false;
    bool takesImage = false;
    int pastesAsked = 0;
};

struct Editor
{
    // `host` (may be null) must outlive the editor.
    explicit Editor(const QString &text, EditorScreenHost *host = nullptr,
        MarkdownEditorView::TaskMetaLookup taskMeta = nullptr)
        : document(text, QUrl(),
            [this](const QString &saved) -> std::optional<DocumentError> {
                savedTexts << saved;
                if (failSaves)
                    return DocumentError { DocumentError::Kind::WriteFailed, QStringLiteral("disk full") };
                return std::nullopt;
            })
        , view(&document, &controller, std::move(taskMeta), host)
    {
        auto fake = std::make_unique<FakeSaveScheduler>();
        scheduler = fake.get();
        view.coordinator()->setSaveScheduler(std::move(fake));
        view.resize(600, 400);
        view.show();
    }

    EditorTextView *text() const { return view.textView(); }
    MarkdownDocumentLayout *layout() const { return view.textView()->documentLayout(); }
    QString shown() const { return view.coordinator()->editorText(); }
    int caret() const { return text()->textCursor().position(); }
    void place(int position, int anchor = -1)
    {
        QTextCursor cursor = text()->textCursor();
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0)
            cursor.setPosition(position, QTextCursor::KeepAnchor);
        text()->setTextCursor(cursor);
    }
    QTextBlock block(int number) const { return text()->document()->findBlockByNumber(number); }
    void click(QPointF documentPoint, Qt::KeyboardModifiers modifiers = {})
    {
        const QPointF viewportPoint = documentPoint - QPointF(0, text()->verticalScrollBar()->value());
        QTest::mouseClick(text()->viewport(), Qt::LeftButton, modifiers, viewportPoint.toPoint());
    }
    // The document point over the first character of the text that follows
    // position, in the middle of its line.
    QPointF pointAt(int position)
    {
        QTextCursor cursor(text()->document());
        cursor.setPosition(position);
        const QRect rect = text()->cursorRect(cursor);
        return QPointF(rect.left() + 3, rect.center().y() + text()->verticalScrollBar()->value());
    }

    QStringList savedTexts;
    bool failSaves = false;
    EditorController controller;
    MarkdownDocument document;
    MarkdownEditorView view;
    FakeSaveScheduler *scheduler = nullptr;
};

} // namespace kelvo::test
