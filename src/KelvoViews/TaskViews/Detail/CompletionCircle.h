#pragma once

#include <QAbstractButton>

namespace kelvo {

// The round completion button of a task (16 px, 1.4 px border, opaque) or of
// a step (13 px, 1.2 px border, at 0.65): a ring in the accent colour, filled
// with it and carrying a checkmark in the accent's on-accent colour while
// done. setDone() gives the state the owner shows; a click only emits
// clicked(), and the owner decides. Its accessible name says what a click
// does.
class CompletionCircle final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CompletionCircle)

public:
    struct Style
    {
        qreal diameter = 16;
        qreal borderWidth = 1.4;
        qreal opacity = 1;
        qreal checkmarkSize = 9;
        int frameWidth = 16;
    };
    static Style task() { return {}; }
    static Style step() { return { 13, 1.2, 0.65, 7, 16 }; }

    CompletionCircle(const Style &style, QWidget *parent = nullptr);

    // The done state and the accessible names for both states.
    void setDone(bool done, const QString &whenDone, const QString &whenOpen);
    bool isDone() const { return m_done; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
    bool m_done = false;
};

} // namespace kelvo
