#include "KelvoViews/ViewKit/KeyHold.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace kelvo {

QPointer<KeyHold> KeyHold::hold(QWidget *window)
{
    return window ? new KeyHold(window->window()) : nullptr;
}

KeyHold::KeyHold(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    qApp->installEventFilter(this);
    // After the events already queued: the command, or the delivery of the
    // change, that the keys wait for.
    QMetaObject::invokeMethod(this, &KeyHold::release, Qt::QueuedConnection);
}

KeyHold::~KeyHold()
{
    qApp->removeEventFilter(this);
}

void KeyHold::release()
{
    if (std::exchange(m_released, true))
        return;
    qApp->removeEventFilter(this);
    for (std::unique_ptr<QKeyEvent> &key : m_keys) {
        if (!m_window)
            break;
        // Where the next key would go: an open popup, else the focused
        // widget (in whichever window the command brought up), else this
        // window's.
        QWidget *target = QApplication::activePopupWidget();
        if (target && target->focusWidget())
            target = target->focusWidget();
        if (!target)
            target = QApplication::focusWidget();
        if (!target)
            target = m_window->focusWidget() ? m_window->focusWidget() : m_window.get();
        QCoreApplication::sendEvent(target, key.get());
    }
    m_keys.clear();
    deleteLater();
}

bool KeyHold::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == m_window) {
        m_keys.emplace_back(static_cast<QKeyEvent *>(event)->clone());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvo
