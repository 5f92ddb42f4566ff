/*
 * Watches a window through an event filter and runs a callback once its first paint is over.
 */
#include "KelvoViews/Shell/AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace kelvo {

namespace {

class FirstPaintWatch final : public QObject
{
public:
    // As the window's child, the watch dies with it, which also cancels a queued callback.
    FirstPaintWatch(QWidget *window, std::function<void()> then)
        : QObject(window)
        , m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // Removed at once, so a second paint before the timer fires cannot queue the callback
            // again.
            watched->removeEventFilter(this);
            // Once the paint has been delivered.
            QTimer::singleShot(0, this, [this] {
                m_then();
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_then;
};

} // namespace

void afterFirstPaint(QWidget *window, std::function<void()> then)
{
    new FirstPaintWatch(window, std::move(then));
}

} // namespace kelvo
