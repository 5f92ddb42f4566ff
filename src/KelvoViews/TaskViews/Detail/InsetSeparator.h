#pragma once

#include <QWidget>

namespace kelvo {

// The hairline between the rows of a detail card: 0.5 px in the separator
// colour, from under the rows' text (31 px in: padding, icon column and
// spacing) to 6 px before the trailing edge.
class InsetSeparator final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InsetSeparator)

public:
    explicit InsetSeparator(QWidget *parent = nullptr);

    static constexpr int leadingInset = 31;
    static constexpr int trailingInset = 6;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kelvo
