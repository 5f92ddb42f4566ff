/*
 * Paints a round send symbol as a button, sized to the symbol and coloured by whether it is
 * enabled; clicks are QAbstractButton's own.
 */
#include "KelvoViews/AI/AISendButton.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSymbol.h"
#include "KelvoViews/AI/AIAssistantSheet.h"

#include <QPainter>

namespace kelvo {

AISendButton::AISendButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setAccessibleName(AIAssistantSheet::tr("Send to assistant"));
    setToolTip(AIAssistantSheet::tr("Send to assistant"));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it but a click does not focus it, so clicking leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AISendButton::sizeHint() const
{
    // Rounded up, so that a fractional box size does not cut the symbol's edge.
    const int side = int(std::ceil(DSSymbol::boxSize(26)));
    return { side, side };
}

void AISendButton::paintEvent(QPaintEvent *)
{
    const DSAppearance appearance = dsAppearance(this);
    const QColor color
        = isEnabled() ? dsAccent(this).color().resolve(appearance) : DSColor::textMuted().resolve(appearance);
    QPainter painter(this);
    if (isDown())
        painter.setOpacity(0.75);
    DSSymbol::paint(&painter, rect(), u"arrow.up.circle.fill", 26, color);
}

} // namespace kelvo
