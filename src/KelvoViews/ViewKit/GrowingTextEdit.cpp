/*
 * Makes a text edit ask its layout for the height its text needs. heightForWidth() and both size
 * hints get their height from heightForText(), which measures a copy of the document. The field
 * never resizes itself: changes of document size, font or width call updateGeometry(), and the
 * layout then asks for the height again.
 */
#include "KelvoViews/ViewKit/GrowingTextEdit.h"

#include "DesignSystem/DSColor.h"
#include "KelvoViews/ViewKit/DetailPalette.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextDocument>

namespace kelvo {

GrowingTextEdit::GrowingTextEdit(int minLines, int maxLines, bool singleParagraph, QWidget *parent)
    : QTextEdit(parent)
    , m_minLines(minLines)
    , m_maxLines(maxLines)
    , m_singleParagraph(singleParagraph)
    , m_textColor(DSColor::textPrimary())
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without a line limit the field grows to fit its text, so a scroll bar has no use.
    setVerticalScrollBarPolicy(maxLines > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setTabChangesFocus(true);
    viewport()->setAutoFillBackground(false);
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setAttribute(Qt::WA_TranslucentBackground);
    document()->setDocumentMargin(0);
    applyColors();
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        [this] { updateGeometry(); });
}

// Hides QTextEdit::setText(), which would guess whether the text is HTML; here markup stays
// literal. That function is not virtual, so a call through a QTextEdit pointer bypasses this one.
void GrowingTextEdit::setText(const QString &text)
{
    if (text == toPlainText())
        return;
    setPlainText(text);
}

void GrowingTextEdit::setTextColor(const DSDynamicColor &color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    applyColors();
}

void GrowingTextEdit::setStrikeOut(bool strikeOut)
{
    if (font().strikeOut() == strikeOut)
        return;
    QFont struck = font();
    struck.setStrikeOut(strikeOut);
    setFont(struck);
    document()->setDefaultFont(struck);
}

void GrowingTextEdit::applyColors()
{
    setDetailTextColor(this, m_textColor);
}

// The constructor's setPalette() can already lead here, so m_textColor must be set in the
// initializer list.
void GrowingTextEdit::changeEvent(QEvent *event)
{
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
    if (event->type() == QEvent::FontChange) {
        document()->setDefaultFont(font());
        updateGeometry();
    }
}

void GrowingTextEdit::keyPressEvent(QKeyEvent *event)
{
    // Modifiers are not checked, so Shift+Return is swallowed too.
    if (m_singleParagraph && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void GrowingTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (!m_singleParagraph || !source->hasText()) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    QString text = source->text();
    // Pairs go first, so that "a\r\nb" becomes "a b" with one space, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u' ';
    }
    // Replaces the selection, if there is one, as a normal paste does.
    textCursor().insertText(text);
}

void GrowingTextEdit::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    updateGeometry();
}

// With 16 px lines and limits of 2 and 5, one line of text gives 32 px and ten lines give 80 px,
// plus the frame. The maximum is applied last, so it wins over a larger minimum.
int GrowingTextEdit::heightForText(qreal textWidth) const
{
    const qreal line = QFontMetricsF(font()).lineSpacing();
    // A copy of the document laid out at the asked width: the field's own
    // layout follows its current width only.
    std::unique_ptr<QTextDocument> probe(document()->clone());
    probe->setDefaultFont(font());
    probe->setDocumentMargin(0);
    // A width of -1 would turn wrapping off.
    probe->setTextWidth(std::max<qreal>(1, textWidth));
    qreal height = probe->size().height();
    height = std::max(height, line * std::max(1, m_minLines));
    if (m_maxLines > 0)
        height = std::min(height, line * m_maxLines);
    // Rounded up, so that a fraction of a pixel does not cut off the last line.
    return int(std::ceil(height)) + frameWidth() * 2;
}

int GrowingTextEdit::heightForWidth(int width) const
{
    return heightForText(width - frameWidth() * 2);
}

QSize GrowingTextEdit::sizeHint() const
{
    const int width = std::max(this->width(), 100);
    return { width, heightForWidth(width) };
}

QSize GrowingTextEdit::minimumSizeHint() const
{
    // May be narrowed to 40 px, but the height is still the one the current width needs.
    return { 40, heightForWidth(std::max(width(), 100)) };
}

} // namespace kelvo
