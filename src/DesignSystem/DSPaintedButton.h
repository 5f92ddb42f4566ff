#pragma once

#include <QAbstractButton>

namespace kelvo {

// A button that draws nothing: its owner paints the symbol underneath and
// places this over it, so keyboard focus, clicks and assistive technologies
// (name and value) work on a painted control.
class DSPaintedButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DSPaintedButton)

public:
    explicit DSPaintedButton(QWidget *parent = nullptr);
    void setAccessibleValue(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kelvo
