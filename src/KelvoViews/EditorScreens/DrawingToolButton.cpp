/*
 * Paints four looks with one button class, chosen by the kind set at construction. Each factory
 * builds the button and then fills in the one value its kind is painted with: a symbol name, a
 * diameter or a colour. In paintEvent, swatches and wells finish early, while symbols and dots
 * share the checked background and the ink colour.
 */
#include "KelvoViews/EditorScreens/DrawingToolButton.h"

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSymbol.h"

#include <QPainter>
#include <QPainterPath>

namespace kelvo {

namespace {

constexpr double symbolPointSize = 13;
constexpr double cornerRadius = 6;
constexpr double swatchDiameter = 16;

} // namespace

DrawingToolButton::DrawingToolButton(Kind kind, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // The button takes focus by Tab but not by click, so clicking a tool leaves the keyboard with
    // the canvas.
    setFocusPolicy(Qt::TabFocus);
    // sizeHint() depends on m_kind alone, so the size is already right although the factories set
    // the symbol, diameter or colour later.
    setFixedSize(sizeHint());
}

DrawingToolButton *DrawingToolButton::symbol(const QString &symbol, const QString &label, QWidget *parent)
{
    auto *button = new DrawingToolButton(Kind::symbol, label, parent);
    button->m_symbol = symbol;
    return button;
}

DrawingToolButton *DrawingToolButton::dot(double diameter, const QString &label, QWidget *parent)
{
    auto *button = new DrawingToolButton(Kind::dot, label, parent);
    button->m_diameter = diameter;
    button->setFixedSize(button->sizeHint());
    return button;
}

DrawingToolButton *DrawingToolButton::swatch(const QColor &color, const QString &label, QWidget *parent)
{
    auto *button = new DrawingToolButton(Kind::swatch, label, parent);
    button->m_color = color;
    button->setFixedSize(button->sizeHint());
    return button;
}

DrawingToolButton *DrawingToolButton::well(const QColor &color, const QString &label, QWidget *parent)
{
    auto *button = new DrawingToolButton(Kind::well, label, parent);
    button->m_color = color;
    button->setFixedSize(button->sizeHint());
    return button;
}

void DrawingToolButton::setColor(const QColor &color)
{
    // The sheet sets the well's colour at every refresh, including each step of a drag, so an
    // unchanged colour is not repainted.
    if (m_color == color)
        return;
    m_color = color;
    update();
}

QSize DrawingToolButton::sizeHint() const
{
    switch (m_kind) {
    case Kind::symbol:
        return { 24, 22 };
    case Kind::dot:
        return { 20, 22 };
    case Kind::well:
        return { 22, 18 };
    case Kind::swatch:
        break;
    }
    // A swatch is exactly as large as its circle, which leaves no room for a ring outside it.
    return { int(swatchDiameter), int(swatchDiameter) };
}

void DrawingToolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DSAppearance appearance = dsAppearance(this);
    const DSAccent &accent = dsAccent(this);
    const QRectF box = rect();

    if (m_kind == Kind::swatch) {
        const QRectF circle(0, 0, swatchDiameter, swatchDiameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(circle);
        // The ring lies on the circle's inside edge.
        const double ring = isChecked() ? 2 : 0.5;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(
            isChecked() ? accent.color().resolve(appearance) : DSColor::separatorStrong().resolve(appearance),
            ring));
        // A pen is centred on its outline, so the outline moves in by half the ring's width.
        // Checked, the ring is 2 wide and the outline 14 across, covering 12 to 16; unchecked, the
        // outline is 15.5 across.
        painter.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
        return;
    }

    if (m_kind == Kind::well) {
        // The gradient starts at the top, at 90 degrees. Its first and last stops are the same
        // colour, so the circle closes without a visible seam.
        QConicalGradient hues(box.center(), 90);
        const QColor stops[] = { QColor(0xE2, 0x4B, 0x4A), QColor(0xF2, 0xC9, 0x4C), QColor(0x0F, 0x8F, 0x72),
            QColor(0x2E, 0x6F, 0xBF), QColor(0x78, 0x57, 0xC8), QColor(0xE2, 0x4B, 0x4A) };
        // Six stops span five intervals: 0, 0.2, 0.4, 0.6, 0.8 and 1. The divisor is a double
        // because whole-number division would give 0 for the first five.
        for (int i = 0; i < 6; ++i)
            hues.setColorAt(i / 5.0, stops[i]);
        QPainterPath ring;
        ring.addRoundedRect(box, 5, 5);
        painter.fillPath(ring, hues);
        QPainterPath inner;
        // The inset leaves a coloured frame 2.5 wide: a well of 22 by 18 has an inner field of 17
        // by 13.
        inner.addRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
        painter.fillPath(inner, m_color);
        painter.setPen(QPen(DSColor::separatorStrong().resolve(appearance), 0.5));
        painter.drawPath(inner);
        return;
    }

    if (isChecked()) {
        QPainterPath background;
        background.addRoundedRect(box, cornerRadius, cornerRadius);
        painter.fillPath(background, accent.tint().resolve(appearance));
    }
    // Checked is tested first, so a button that is both checked and disabled still shows the
    // accent; the muted colour is for unchecked, disabled ones.
    const QColor ink = isChecked() ? accent.color().resolve(appearance)
        : isEnabled()              ? DSColor::textSecondary().resolve(appearance)
                                   : DSColor::textMuted().resolve(appearance);
    if (m_kind == Kind::symbol) {
        DSSymbol::paint(&painter, box, m_symbol, symbolPointSize, ink);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        // This overload takes radii, hence the halving: a diameter of 5 is drawn with a radius of
        // 2.5.
        painter.drawEllipse(box.center(), m_diameter / 2, m_diameter / 2);
    }
}

} // namespace kelvo
