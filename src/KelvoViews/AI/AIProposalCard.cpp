/*
 * Paints the tinted, rounded background of the proposal card and makes the headings for its
 * sections.
 */
#include "KelvoViews/AI/AIProposalCard.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSTextLabel.h"

#include <QLocale>
#include <QPainter>

namespace kelvo {

QWidget *AIProposalCard::sectionTitle(const QString &title, QWidget *parent)
{
    // Uppercased by the rules of the default locale, which can differ: in Turkish, i becomes İ.
    return new DSTextLabel(QLocale().toUpper(title), DSFont::sectionLabel(), DSColor::textSecondary(), parent);
}

void AIProposalCard::paintEvent(QPaintEvent *)
{
    const DSAppearance appearance = dsAppearance(this);
    const QColor accent = dsAccent(this).color().resolve(appearance);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1 px outline centred on this edge stays within the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    // The order matters: the mostly opaque background first, the accent tint over it, and the
    // outline last so that neither fill covers it.
    painter.setBrush(dsOpacity(DSColor::contentBackground().resolve(appearance), 0.85));
    painter.drawRoundedRect(box, 14, 14);
    painter.setBrush(dsOpacity(accent, 0.12));
    painter.drawRoundedRect(box, 14, 14);
    painter.setPen(QPen(dsOpacity(accent, 0.28), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 14, 14);
}

} // namespace kelvo
