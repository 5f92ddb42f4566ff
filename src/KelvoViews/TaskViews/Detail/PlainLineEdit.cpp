#include "KelvoViews/TaskViews/Detail/PlainLineEdit.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "KelvoViews/ViewKit/DetailPalette.h"

#include <QEvent>
#include <QFocusEvent>

namespace kelvo {

PlainLineEdit::PlainLineEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_textColor(DSColor::textPrimary())
{
    setFrame(false);
    setFont(DSFont::body());
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setTextMargins(0, 0, 0, 0);
    // A palette, not a style sheet: a style sheet's polish replaces the
    // palette, text colour included, with one derived from the parent's.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    applyColors();
}

void PlainLineEdit::setTextIfChanged(const QString &text)
{
    if (text == this->text())
        return;
    setText(text);
    // QLineEdit puts the caret after the text and scrolls to it.
    if (!hasFocus())
        setCursorPosition(0);
}

void PlainLineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        setCursorPosition(0);
}

void PlainLineEdit::setTextColor(const DSDynamicColor &color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    applyColors();
}

void PlainLineEdit::setStrikeOut(bool strikeOut)
{
    if (font().strikeOut() == strikeOut)
        return;
    QFont struck = font();
    struck.setStrikeOut(strikeOut);
    setFont(struck);
}

void PlainLineEdit::applyColors()
{
    setDetailTextColor(this, m_textColor);
}

void PlainLineEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

} // namespace kelvo
