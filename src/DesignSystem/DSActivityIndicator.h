#pragma once

#include <QWidget>

class QVariantAnimation;

namespace kelvo {

// The small spinning indicator of a control whose action is running: twelve
// fading spokes in the secondary text colour, turning while shown.
class DSActivityIndicator final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DSActivityIndicator)

public:
    explicit DSActivityIndicator(int side = 16, QWidget *parent = nullptr);
    ~DSActivityIndicator() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_side;
    QVariantAnimation *m_animation = nullptr; // child
};

} // namespace kelvo
