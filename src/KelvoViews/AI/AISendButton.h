#pragma once

#include <QAbstractButton>

namespace kelvo {

// The assistant's send button: the "arrow.up.circle.fill" symbol at 26 px,
// in the accent while it can send, muted otherwise.
class AISendButton final : public QAbstractButton
{
public:
    explicit AISendButton(QWidget *parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kelvo
