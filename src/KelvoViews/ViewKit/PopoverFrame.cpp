#include "KelvoViews/ViewKit/PopoverFrame.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFocusRing.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSurface.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvo {

namespace {
constexpr int kPadding = 12;
constexpr qreal kRadius = DSRadius::card;
} // namespace

PopoverFrame::PopoverFrame(QWidget *content, QWidget *anchor, Dismissal dismissal)
    : QFrame(anchor,
          (dismissal == Dismissal::transient ? Qt::Popup : Qt::Tool) | Qt::FramelessWindowHint
              | Qt::NoDropShadowWindowHint)
    , m_content(content)
    , m_anchor(anchor)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding + arrowHeight, kPadding, kPadding);
    layout->addWidget(content);
}

void PopoverFrame::popup(Keyboard keyboard)
{
    adjustSize();
    const QPoint anchorBottom = m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, m_anchor->height()));
    QRect frame(QPoint(anchorBottom.x() - width() / 2, anchorBottom.y() + 2), size());
    m_arrowBelow = false;
    if (const QScreen *screen = m_anchor->screen()) {
        const QRect available = screen->availableGeometry();
        // Within the anchor's window where it is wide enough (a button at
        // the window's edge opens its popover inward), else the screen.
        QRect bounds = available;
        const QRect window = available.intersected(m_anchor->window()->frameGeometry());
        if (window.width() >= width())
            bounds = window;
        frame.moveLeft(std::clamp(frame.left(), bounds.left(), std::max(bounds.left(), bounds.left() + bounds.width() - width())));
        const int anchorTop = m_anchor->mapToGlobal(QPoint(0, 0)).y();
        if (frame.bottom() > available.bottom() && anchorTop - 2 - height() >= available.top()) {
            frame.moveBottom(anchorTop - 2);
            m_arrowBelow = true;
        }
    }
    if (auto *box = qobject_cast<QVBoxLayout *>(layout())) {
        box->setContentsMargins(kPadding, kPadding + (m_arrowBelow ? 0 : arrowHeight), kPadding,
            kPadding + (m_arrowBelow ? arrowHeight : 0));
    }
    m_arrowX = anchorBottom.x() - frame.left();
    move(frame.topLeft());
    if (!m_focusReturn)
        m_focusReturn.emplace(m_anchor);
    m_leftKeyboard = keyboard == Keyboard::leave && windowType() != Qt::Popup;
    setAttribute(Qt::WA_ShowWithoutActivating, m_leftKeyboard);
    show();
    if (m_leftKeyboard) {
        // Where the keyboard goes once the user turns to it; a click into it
        // turns the user to it.
        focusContent();
        qApp->installEventFilter(this);
        return;
    }
    turnTo();
}

void PopoverFrame::turnTo()
{
    m_leftKeyboard = false;
    qApp->removeEventFilter(this);
    if (windowType() != Qt::Popup) {
        // A persistent popover takes the keyboard like a window of its own.
        activateWindow();
        raise();
    }
    focusContent();
    DSFocusRing::focusMovedByProgram();
}

void PopoverFrame::focusContent()
{
    // The content itself when it takes the keyboard, else the first control
    // in it that Tab reaches; keys typed into a popover reach nothing else.
    QWidget *target = nullptr;
    if (m_content->focusProxy() || (m_content->focusPolicy() & Qt::TabFocus)) {
        target = m_content;
    } else {
        for (QWidget *widget = m_content->nextInFocusChain(); widget && widget != m_content && !target;
             widget = widget->nextInFocusChain()) {
            if (m_content->isAncestorOf(widget) && widget->isVisible() && widget->isEnabled()
                && (widget->focusPolicy() & Qt::TabFocus))
                target = widget;
        }
    }
    (target ? target : m_content)->setFocus(Qt::PopupFocusReason);
}

bool PopoverFrame::event(QEvent *event)
{
    // Opened without the keyboard, activated all the same (some desktops
    // activate every new window): the keyboard goes back where the user
    // types.
    if (event->type() == QEvent::WindowActivate && m_leftKeyboard && m_anchor)
        m_anchor->window()->activateWindow();
    return QFrame::event(event);
}

bool PopoverFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (m_leftKeyboard && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this)
        turnTo();
    return QFrame::eventFilter(watched, event);
}

void PopoverFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DSAppearance appearance = dsAppearance(this);
    const QRectF body = m_arrowBelow ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -arrowHeight - 0.5)
                                     : QRectF(rect()).adjusted(0.5, arrowHeight + 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, kRadius, kRadius);
    const qreal x = std::clamp<qreal>(m_arrowX, kRadius + arrowHeight, width() - kRadius - arrowHeight);
    const qreal base = m_arrowBelow ? body.bottom() - 1 : body.top() + 1;
    const qreal tip = m_arrowBelow ? body.bottom() + arrowHeight : body.top() - arrowHeight;
    QPainterPath arrow;
    arrow.moveTo(x - arrowHeight - 1, base);
    arrow.lineTo(x, tip);
    arrow.lineTo(x + arrowHeight + 1, base);
    arrow.closeSubpath();
    path = path.united(arrow);
    painter.setPen(QPen(DSColor::separatorStrong().resolve(appearance), 1));
    painter.setBrush(dsOver(DSColor::cardBackground().resolve(appearance), palette().color(QPalette::Window)));
    painter.drawPath(path);
}

void PopoverFrame::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
    Q_EMIT closed();
    if (m_focusReturn) {
        const DSFocusReturn focusReturn = *std::exchange(m_focusReturn, std::nullopt);
        focusReturn.restore();
        // Once the popup has let go of the keyboard (the desktop may hand the
        // activation around as it closes), again.
        if (QWidget *window = focusReturn.window())
            QTimer::singleShot(0, window, [focusReturn] { focusReturn.restore(); });
    }
    deleteLater();
}

} // namespace kelvo
