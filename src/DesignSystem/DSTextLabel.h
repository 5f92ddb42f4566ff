#pragma once

#include "DesignSystem/DSDynamicColor.h"

#include <QLabel>

namespace kelvo {

// A label in a design-system font and colour token, resolved in the label's
// own appearance and again whenever its palette changes (light/dark). Plain
// text only: a text is never interpreted as rich text.
class DSTextLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DSTextLabel)

public:
    DSTextLabel(const QString &text, const QFont &font, DSDynamicColor color, QWidget *parent = nullptr);

    void setColor(const DSDynamicColor &color);
    const DSDynamicColor &color() const { return m_color; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColor();

    DSDynamicColor m_color;
};

} // namespace kelvo
