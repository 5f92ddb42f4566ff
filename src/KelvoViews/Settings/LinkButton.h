#pragma once

#include <QPushButton>

namespace kelvo {

// A plain button drawn as a link: its title and a small chevron in the
// accent's text colour, without a bevel. Focus shows as an outline; Return
// acts as Space does.
class LinkButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkButton)

public:
    explicit LinkButton(const QString &title, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kelvo
