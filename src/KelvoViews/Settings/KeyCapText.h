#pragma once

#include <QLabel>

namespace kelvo {

// A shortcut text ("Ctrl+Shift+N") at 11 px, medium weight, on a faint
// rounded plate (radius 4), padded 6 px on the sides and `verticalPadding`
// above and below.
class KeyCapText final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyCapText)

public:
    explicit KeyCapText(const QString &text, QWidget *parent = nullptr, int verticalPadding = 1);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kelvo
