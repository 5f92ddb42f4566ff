#include "DesignSystem/DSFocusHold.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace kelvo {

namespace {

// The control's property that names its stand-in while there is one.
constexpr char standInProperty[] = "dsFocusStandIn";

// Holds the focus over a disabled control: a child of the control's parent
// with the control's geometry, painting nothing and letting the pointer
// through to what lies below.
class FocusStandIn final : public QWidget
{
public:
    explicit FocusStandIn(QWidget *control)
        : QWidget(control->parentWidget())
        , m_control(control)
    {
        setObjectName(QStringLiteral("focusStandIn"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::TabFocus);
        const auto *button = qobject_cast<const QAbstractButton *>(control);
        setAccessibleName(
            control->accessibleName().isEmpty() && button ? button->text() : control->accessibleName());
        setGeometry(control->geometry());
        control->installEventFilter(this);
        control->setProperty(standInProperty, QVariant::fromValue<QObject *>(this));
        // Tab goes on from the control's place in its window's order.
        QWidget::setTabOrder(control, this);
        show();
    }

    ~FocusStandIn() override
    {
        if (m_control && of(m_control) == this)
            m_control->setProperty(standInProperty, QVariant());
    }

    static FocusStandIn *of(const QWidget *control)
    {
        return static_cast<FocusStandIn *>(control->property(standInProperty).value<QObject *>());
    }

    // The control is disabled again before it took the focus back.
    void hold() { m_released = false; }

    // The control is enabled again: it takes the focus back (once it shows,
    // when it is hidden and the focus still waits here).
    void release()
    {
        m_released = true;
        if (!m_control->isVisible() && holdsFocus())
            return;
        handBack();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_control) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                setGeometry(m_control->geometry());
                break;
            case QEvent::Show:
                if (m_released)
                    handBack();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        // The user (or the program) took the focus elsewhere: there is
        // nothing left to give back. Another window taking the keyboard (an
        // alert, a menu) leaves it waiting here.
        switch (event->reason()) {
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
        case Qt::MenuBarFocusReason:
            break;
        default:
            handBack();
            break;
        }
    }

private:
    bool holdsFocus() const { return window()->focusWidget() == this; }

    void handBack()
    {
        if (m_done)
            return;
        m_done = true;
        if (m_control) {
            if (holdsFocus() && m_control->isEnabled() && m_control->isVisible())
                m_control->setFocus(Qt::OtherFocusReason);
            m_control->removeEventFilter(this);
            m_control->setProperty(standInProperty, QVariant());
        }
        // Called from an event of the control or of its own: it goes after.
        deleteLater();
    }

    QPointer<QWidget> m_control;
    bool m_released = false;
    bool m_done = false;
};

bool holdsFocus(const QWidget *control)
{
    const QWidget *focus = control->window()->focusWidget();
    return focus && (focus == control || control->isAncestorOf(focus));
}

} // namespace

void dsSetEnabledKeepingFocus(QWidget *control, bool enabled)
{
    FocusStandIn *standIn = FocusStandIn::of(control);
    if (enabled) {
        control->setEnabled(true);
        if (standIn)
            standIn->release();
        return;
    }
    if (standIn) {
        standIn->hold();
    } else if (control->isEnabled() && control->parentWidget() && holdsFocus(control)) {
        // The stand-in takes the focus before the control is disabled: Qt
        // then has none to hand on.
        (new FocusStandIn(control))->setFocus(Qt::OtherFocusReason);
    }
    control->setEnabled(false);
}

} // namespace kelvo
