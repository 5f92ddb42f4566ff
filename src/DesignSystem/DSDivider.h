#pragma once

#include <QWidget>

namespace kelvo {

// A hairline in the separator colour across its whole widget: 1 px high
// and as wide as its layout makes it (horizontal), or 1 px wide and
// `length` high (vertical).
class DSDivider final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DSDivider)

public:
    explicit DSDivider(QWidget *parent = nullptr);
    DSDivider(Qt::Orientation orientation, int length, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kelvo
