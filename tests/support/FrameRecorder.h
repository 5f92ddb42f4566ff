#pragma once

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QList>
#include <QWidget>
#include <QWindow>

namespace kelvo::test {

// Grabs every frame a window paints: each update request the window handles
// (the one paint and flush of everything that changed) is handled here and
// the backing store's image copied after it (or, with Images::None, only
// the frame's time kept: a long run keeps no megabytes of pictures). Needs a
// backing store that paints into an image (the offscreen and xcb platforms).
class FrameRecorder final : public QObject
{
public:
    struct Frame
    {
        qint64 ns = 0; // on the recorder's clock
        QImage image;
    };
    enum class Images { Kept, None };

    explicit FrameRecorder(QWidget &window, Images images = Images::Kept)
        : m_window(window)
        , m_images(images)
    {
        m_clock.start();
        qApp->installEventFilter(this);
    }
    ~FrameRecorder() override { qApp->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(FrameRecorder)

    // Forgets the frames so far and starts the clock again.
    void restart()
    {
        m_frames.clear();
        m_clock.restart();
    }
    const QElapsedTimer &clock() const { return m_clock; }
    const QList<Frame> &frames() const { return m_frames; }
    // What the window shows now.
    QImage current() const
    {
        const auto *image = dynamic_cast<const QImage *>(m_window.backingStore()->paintDevice());
        if (!image)
            qFatal("the window's backing store is not an image");
        return image->copy();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_inside) {
            auto *widget = qobject_cast<QWidget *>(watched);
            m_painted = m_painted || (widget && widget->window() == &m_window);
            return false;
        }
        if (event->type() != QEvent::UpdateRequest || m_inside || !m_window.backingStore()
            || (watched != &m_window && watched != m_window.windowHandle()))
            return false;
        m_inside = true;
        m_painted = false;
        // Handled here, so that the frame can be grabbed once it is painted.
        static_cast<QObject *>(watched)->event(event);
        m_inside = false;
        // An update that painted nothing (the window not exposed yet) is no
        // frame.
        if (m_painted)
            m_frames.append({ m_clock.nsecsElapsed(), m_images == Images::Kept ? current() : QImage() });
        return true;
    }

private:
    QWidget &m_window;
    Images m_images;
    QElapsedTimer m_clock;
    QList<Frame> m_frames;
    bool m_inside = false;
    bool m_painted = false;
};

} // namespace kelvo::test
