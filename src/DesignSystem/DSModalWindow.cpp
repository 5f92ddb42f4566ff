#include "DesignSystem/DSModalWindow.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSurface.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace kelvo {

DSModalWindow::DSModalWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_host(parent ? parent->window() : nullptr)
{
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without a window to stand over there is nothing to show around the
    // card: the card is the whole window.
    if (m_host) {
        setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
        m_host->installEventFilter(this);
    }
}

DSModalWindow::~DSModalWindow()
{
    // Deleted while shown: the keyboard goes back all the same, but only
    // once the deletion is over. The owner that deletes it may be going
    // away itself, with the widget that had the keyboard: handed to one of
    // them now, the keyboard would end on a widget that is being destroyed.
    if (isVisible()) {
        m_returnFocusLater = true;
        hide();
    }
}

void DSModalWindow::setFocusFallback(QWidget *widget)
{
    m_fallback = widget;
}

QRect DSModalWindow::surfaceRect() const
{
    return contentsRect();
}

void DSModalWindow::setVisible(bool visible)
{
    // The focus as it is before the surface takes it.
    if (visible && !isVisible())
        m_focusReturn.emplace(m_fallback ? m_fallback.data() : parentWidget());
    QDialog::setVisible(visible);
}

void DSModalWindow::keyPressEvent(QKeyEvent *event)
{
    // The close shortcut is the surface's Escape, whatever a subclass makes
    // of that (an alert presses its cancel button).
    if (event->matches(QKeySequence::Close)) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        keyPressEvent(&escape);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DSModalWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    place();
    updateMask();
}

void DSModalWindow::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!m_focusReturn)
        return;
    const DSFocusReturn focusReturn = *m_focusReturn;
    m_focusReturn.reset();
    if (!m_returnFocusLater)
        focusReturn.restore();
    // What the dialog's answer does next (a deletion) may take away the
    // widget that just got the focus back; once that is done, a window left
    // without a focus gets it again, unless another surface opened meanwhile.
    QWidget *window = focusReturn.window();
    if (!window)
        return;
    QTimer::singleShot(0, window, [focusReturn, window] {
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
            return;
        if (QApplication::activeWindow() == window && window->focusWidget())
            return;
        focusReturn.restore();
    });
}

void DSModalWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A surface whose content grows stays centred.
    if (isVisible())
        place();
    updateMask();
}

bool DSModalWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        place();
    return QDialog::eventFilter(watched, event);
}

void DSModalWindow::place()
{
    if (!m_host || m_placing)
        return;
    m_placing = true;
    const QRect host(m_host->mapToGlobal(QPoint(0, 0)), m_host->size());
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(host.center());
    if (const QScreen *screen = m_host->screen()) {
        const QRect available = screen->availableGeometry();
        frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() + 1 - frame.width())));
        frame.moveTop(std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() + 1 - frame.height())));
    }
    if (frame.topLeft() != pos())
        move(frame.topLeft());
    m_placing = false;
}

void DSModalWindow::updateMask()
{
    // The window is the card alone: the margin round it shows the windows
    // below as they are, never a picture of them that goes stale while
    // they change (typing goes on under an alert that came by itself).
    if (!m_host) {
        clearMask();
        return;
    }
    // A pixel wider than the card, so that its outline stays whole where
    // the mask steps round the corners.
    QPainterPath card;
    card.addRoundedRect(QRectF(surfaceRect()).adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    setMask(QRegion(card.toFillPolygon().toPolygon()));
}

void DSModalWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const DSAppearance appearance = dsAppearance(this);
    const QColor fill = dsOver(DSColor::cardBackground().resolve(appearance),
        DSColor::contentBackground().resolve(appearance));
    const QRect card = surfaceRect();
    if (card == rect()) {
        painter.fillRect(rect(), fill);
        painter.setPen(QPen(DSColor::separatorStrong().resolve(appearance), 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    // Outside the card the window is masked away, but for the corners'
    // last pixels: in the colour of the pages the cards stand over.
    painter.fillRect(rect(), DSColor::contentBackground().resolve(appearance));
    dsPaintOutlinedRoundedRect(
        &painter, QRectF(card), radius, fill, DSColor::separatorStrong().resolve(appearance), 1);
}

} // namespace kelvo
