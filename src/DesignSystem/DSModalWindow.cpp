#include "DesignSystem/DSModalWindow.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSurface.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace kelvo {

namespace {
constexpr int shadowBlur = 12;
} // namespace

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
    grabBackdrop();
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

void DSModalWindow::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    grabBackdrop();
}

void DSModalWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A surface whose content grows stays centred.
    if (isVisible())
        place();
    grabBackdrop();
}

bool DSModalWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && isVisible()) {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            place();
        // The window repaints what changed in it (typing goes on under an
        // alert that came by itself, a button enables again): the margin
        // shows it too, once the repaints of this turn are done.
        if (event->type() == QEvent::UpdateRequest && !m_backdropPending) {
            m_backdropPending = true;
            QTimer::singleShot(0, this, [this] {
                m_backdropPending = false;
                grabBackdrop();
            });
        }
    }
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

void DSModalWindow::grabBackdrop()
{
    if (!m_host || !isVisible()) {
        m_backdrop = QPixmap();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap backdrop(size() * ratio);
    backdrop.setDevicePixelRatio(ratio);
    backdrop.fill(m_host->palette().color(QPalette::Window));
    const QRect area(m_host->mapFromGlobal(mapToGlobal(QPoint(0, 0))), size());
    // Only the margin shows it: the four strips around the card.
    const QRect card = surfaceRect().translated(area.topLeft());
    const QRect strips[] = { QRect(area.left(), area.top(), area.width(), card.top() - area.top()),
        QRect(area.left(), card.bottom() + 1, area.width(), area.bottom() - card.bottom()),
        QRect(area.left(), card.top(), card.left() - area.left(), card.height()),
        QRect(card.right() + 1, card.top(), area.right() - card.right(), card.height()) };
    QPainter painter(&backdrop);
    for (const QRect &strip : strips) {
        const QRect shown = strip.intersected(m_host->rect());
        if (!shown.isEmpty())
            painter.drawPixmap(shown.topLeft() - area.topLeft(), m_host->grab(shown));
    }
    painter.end();
    m_backdrop = backdrop;
    update();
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
    if (m_backdrop.isNull())
        painter.fillRect(rect(), palette().color(QPalette::Window));
    else
        painter.drawPixmap(0, 0, m_backdrop);
    dsPaintRoundedShadow(&painter, card.translated(0, 3), radius, appearance.isDark() ? 0.55 : 0.2, shadowBlur,
        card.adjusted(int(radius), int(radius), -int(radius), -int(radius)));
    dsPaintOutlinedRoundedRect(
        &painter, QRectF(card), radius, fill, DSColor::separatorStrong().resolve(appearance), 1);
}

} // namespace kelvo
