/*
 * Keeps the full text apart from the QLabel's own text, which holds only what fits. New text,
 * resizing, a font change and setSelectable() all lead to elide(), which decides what is shown.
 */
#include "KelvoViews/ViewKit/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QtMath>

namespace kelvo {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent, Qt::TextElideMode mode)
    : QLabel(parent)
    , m_mode(mode)
{
    // Keeps markup in the text from being interpreted, so that eliding cannot cut through a tag.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    setToolTip(text);
    setAccessibleName(text);
    elide();
    updateGeometry();
}

int ElidedLabel::padding() const
{
    const QMargins margins = contentsMargins();
    // margin() applies to each side: contents margins of 4 and 4 with a margin of 2 make 12.
    return margins.left() + margins.right() + 2 * margin();
}

int ElidedLabel::fullWidth() const
{
    return qCeil(QFontMetricsF(font()).horizontalAdvance(m_fullText));
}

QSize ElidedLabel::sizeHint() const
{
    // Measures the full text; with the shown text, a label once cut would not ask for its room
    // back.
    return { fullWidth() + padding(), QLabel::sizeHint().height() };
}

QSize ElidedLabel::minimumSizeHint() const
{
    return { fontMetrics().horizontalAdvance(QStringLiteral("…")) + padding(),
        QLabel::minimumSizeHint().height() };
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        elide();
        updateGeometry();
    }
}

void ElidedLabel::setSelectable(bool selectable)
{
    m_selectable = selectable;
    elide();
}

void ElidedLabel::elide()
{
    const int room = width() - padding();
    const bool whole = room >= fullWidth();
    const QString shown = whole ? m_fullText : fontMetrics().elidedText(m_fullText, m_mode, room);
    if (shown != text())
        QLabel::setText(shown);
    // A cut text is not selectable, since copying it would give the shortened form with its
    // ellipsis.
    setTextInteractionFlags(
        m_selectable && whole ? Qt::TextSelectableByMouse : Qt::TextInteractionFlags(Qt::NoTextInteraction));
}

} // namespace kelvo
