/*
 * Centres a dialog over its parent's window while it opens. An event filter on the dialog starts a
 * timer on show, and resizes and moves within that time lead back to place(), which asks
 * dsCentredPosition() for the corner.
 */
#include "DesignSystem/DSCentredOpening.h"

#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <algorithm>

namespace kelvo {

namespace {
// The limit is renewed on each show; it ends the exchange with a window manager that keeps moving
// the dialog back.
constexpr int placementCorrections = 2;
} // namespace

QPoint dsCentredPosition(const QWidget *host, const QSize &size)
{
    const QRect window(host->mapToGlobal(QPoint(0, 0)), host->size());
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(window.center());
    if (const QScreen *screen = host->screen()) {
        const QRect available = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919, a
        // frame 600 wide gets a left edge of at most 1320. The inner max keeps the clamp's bounds
        // in order when the frame is larger than the screen, which then starts at its left edge.
        frame.moveLeft(std::clamp(
            frame.left(), available.left(), std::max(available.left(), available.right() + 1 - frame.width())));
        frame.moveTop(std::clamp(
            frame.top(), available.top(), std::max(available.top(), available.bottom() + 1 - frame.height())));
    }
    return frame.topLeft();
}

DSCentredOpening::DSCentredOpening(QDialog *dialog)
    : QObject(dialog)
    , m_dialog(dialog)
{
    dialog->installEventFilter(this);
}

void DSCentredOpening::attach(QDialog *dialog)
{
    // Attaching twice keeps the first object, so the dialog is not filtered by two.
    if (!dialog->findChild<DSCentredOpening *>(QString(), Qt::FindDirectChildrenOnly))
        new DSCentredOpening(dialog);
}

bool DSCentredOpening::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_dialog)
        return QObject::eventFilter(watched, event);
    const bool opening = m_shown.isValid() && m_shown.elapsed() < openingMilliseconds;
    switch (event->type()) {
    case QEvent::Show:
        m_shown.start();
        m_correctionsLeft = placementCorrections;
        place();
        break;
    case QEvent::Resize:
        // Resizes do not use up the corrections, which count moves only.
        if (opening)
            place();
        break;
    case QEvent::Move:
        if (opening && !m_placing && m_correctionsLeft > 0) {
            --m_correctionsLeft;
            place();
        }
        break;
    case QEvent::Hide:
        m_shown.invalidate();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void DSCentredOpening::place()
{
    const QWidget *parent = m_dialog->parentWidget();
    if (!parent || m_placing)
        return;
    // The frame's size: the window manager's border and title bar around the
    // dialog count, as far as they are known.
    const QSize frame = m_dialog->frameGeometry().size();
    const QPoint corner = dsCentredPosition(parent->window(), frame);
    if (corner == m_dialog->frameGeometry().topLeft())
        return;
    // move() can send its Move event before it returns; the flag keeps the filter from taking that
    // for an outside move and spending a correction on it.
    m_placing = true;
    m_dialog->move(corner);
    m_placing = false;
}

} // namespace kelvo
