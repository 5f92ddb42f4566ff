#pragma once

#include <QAbstractButton>
#include <QColor>

namespace kelvo {

// A toolbar button of the drawing canvas, painted in the design system's
// colours: a symbol or a size dot on a rounded background (the accent's tint
// and colour while checked, the secondary text colour otherwise, the muted
// one while disabled), or an ink swatch (a filled circle ringed in the
// accent while checked), or the colour well. Checkable; its label is its tooltip and its
// accessible name.
class DrawingToolButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrawingToolButton)

public:
    static DrawingToolButton *symbol(const QString &symbol, const QString &label, QWidget *parent);
    static DrawingToolButton *dot(double diameter, const QString &label, QWidget *parent);
    static DrawingToolButton *swatch(const QColor &color, const QString &label, QWidget *parent);
    // The colour well: the colour in a rounded square inside a ring of hues.
    static DrawingToolButton *well(const QColor &color, const QString &label, QWidget *parent);

    const QColor &color() const { return m_color; }
    void setColor(const QColor &color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Kind { symbol, dot, swatch, well };
    DrawingToolButton(Kind kind, const QString &label, QWidget *parent);

    Kind m_kind;
    QString m_symbol;
    double m_diameter = 0;
    QColor m_color;
};

} // namespace kelvo
