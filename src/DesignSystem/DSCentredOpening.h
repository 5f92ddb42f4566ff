#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QSize>

class QDialog;
class QWidget;

namespace kelvo {

// The top-left corner that centres a window of `size` over the window
// `host`, kept on that window's screen.
QPoint dsCentredPosition(const QWidget *host, const QSize &size);

// Keeps a dialog with a frame of the window manager's (a file dialog)
// centred over its parent's window while it opens: it is placed when shown,
// and again when its size changes (a dialog that restores its last size
// after it is shown) or something moves it (the window manager placing it by
// its own rule as it maps it, from a size that was not final yet), twice at
// most. That is while it opens, the first openingMilliseconds after it is
// shown (the window manager places a window as it maps it): from then on the
// user moves and sizes it as they like. Attach it
// before the dialog is shown; it lives as a child of the dialog.
class DSCentredOpening final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DSCentredOpening)

public:
    static void attach(QDialog *dialog);

    static constexpr int openingMilliseconds = 2000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit DSCentredOpening(QDialog *dialog);
    void place();

    QDialog *m_dialog = nullptr; // our parent
    QElapsedTimer m_shown; // valid while it opens
    bool m_placing = false;
    int m_correctionsLeft = 0;
};

} // namespace kelvo
