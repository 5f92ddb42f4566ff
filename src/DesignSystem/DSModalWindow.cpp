#include "DesignSystem/DSModalWindow.h"

#include "DesignSystem/DSCentredOpening.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSurface.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace kelvo {

namespace {

// Dims the window a modal surface stands over: painted over the window's
// own children, transparent to the pointer.
class ModalScrim final : public QWidget
{
public:
    explicit ModalScrim(QWidget *host)
        : QWidget(host)
    {
        setObjectName(QStringLiteral("modalScrim"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        dsFillRectInBands(&painter, event->rect(), DSColor::modalScrim().resolve(dsAppearance(this)));
    }
};

// The number of foreign moves undone in one showing.
constexpr int placementCorrections = 4;

QPainterPath roundedShape(const QRect &card, qreal radius)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), radius, radius);
    return shape;
}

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
    delete m_scrim;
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

QWidget *DSModalWindow::scrim() const
{
    return m_scrim && m_scrim->isVisible() ? m_scrim.data() : nullptr;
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
    m_correctionsLeft = placementCorrections;
    place();
    updateMask();
    updateScrim();
}

void DSModalWindow::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    updateScrim();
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

void DSModalWindow::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    // Moved by the window manager (placed by its own rule as it mapped the
    // surface, from a size or a window position that changed since): back
    // to the centre, a few times in one showing at most.
    if (isVisible() && !m_placing && m_correctionsLeft > 0 && m_host && pos() != placement()) {
        --m_correctionsLeft;
        place();
    }
}

bool DSModalWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // A new position of the window is a new placement, not a fight with
        // the window manager.
        m_correctionsLeft = placementCorrections;
        place();
        if (m_scrim)
            m_scrim->setGeometry(m_host->rect());
    }
    // A child shown over the window later (a page of the window changes)
    // stays under the scrim.
    if (watched == m_host && event->type() == QEvent::ChildAdded && m_scrim && m_scrim->isVisible())
        QTimer::singleShot(0, m_scrim, [scrim = m_scrim] { scrim->raise(); });
    return QDialog::eventFilter(watched, event);
}

QPoint DSModalWindow::placement() const
{
    return dsCentredPosition(m_host, size());
}

void DSModalWindow::place()
{
    if (!m_host || m_placing)
        return;
    m_placing = true;
    if (const QPoint target = placement(); target != pos())
        move(target);
    m_placing = false;
}

void DSModalWindow::updateScrim()
{
    // Shown while the surface holds its window: one that leaves the window
    // free (an alert that came by itself) does not dim it.
    const bool wanted = m_host && isVisible() && windowModality() != Qt::NonModal;
    if (!wanted) {
        if (m_scrim)
            m_scrim->hide();
        return;
    }
    if (!m_scrim)
        m_scrim = new ModalScrim(m_host);
    m_scrim->setGeometry(m_host->rect());
    m_scrim->raise();
    m_scrim->show();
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
    setMask(dsShapeMask(roundedShape(surfaceRect(), radius)));
}

void DSModalWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const DSAppearance appearance = dsAppearance(this);
    const QColor fill = DSColor::modalBackground().resolve(appearance);
    const QColor edge = DSColor::modalBorder().resolve(appearance);
    const QRect card = surfaceRect();
    if (card == rect()) {
        painter.fillRect(rect(), fill);
        painter.setPen(QPen(edge, 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    dsPaintMaskedShape(&painter, rect(), roundedShape(card, radius), fill, edge);
}

} // namespace kelvo
