#pragma once

#include <QAbstractButton>

namespace kelvo {

// A text button drawn as a capsule, without the platform's button chrome, in
// the colours of the accent in effect where it is placed (dsAccent):
// - confirm: 12 px medium text in the accent's onAccent colour, 15 px side
//   padding, 25 px high, on the accent colour (the sheets' confirm and apply
//   buttons);
// - suggestion: 12 px regular text in the accent's text colour, 11 px side
//   padding, 24 px high, on the accent's tint with a hairline of the accent
//   at 30 % (the assistant's starter chips).
// Disabled, it is drawn faded. The text is shown verbatim and is also the
// accessible name.
// Draws a capsule filling `button`'s rect with `text` centred in the
// button's font: faded while the button is disabled, darker while pressed,
// with a focus ring while it has the keyboard focus. A transparent `border`
// draws none.
void paintCapsuleButton(QAbstractButton *button, QColor fill, const QColor &textColor, const QColor &border);

class AICapsuleButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AICapsuleButton)

public:
    enum class Style { confirm, suggestion };

    AICapsuleButton(Style style, const QString &text, QWidget *parent = nullptr);

    Style style() const { return m_style; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    Style m_style;
};

} // namespace kelvo
