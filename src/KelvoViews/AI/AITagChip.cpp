/*
 * Draws a tag as a capsule whose look and spoken name follow m_selected. A click does not change
 * that state by itself: the owner answers clicked() by calling setSelected(), which updates name
 * and picture.
 */
#include "KelvoViews/AI/AITagChip.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "KelvoViews/AI/AICapsuleButton.h"

#include <QFontMetricsF>
#include <cmath>

namespace kelvo {

AITagChip::AITagChip(const QString &tag, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_tag(tag)
    , m_selected(selected)
{
    setText(QLatin1Char('#') + tag);
    setFont(DSFont::system(12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateAccessibleName();
}

void AITagChip::setSelected(bool selected)
{
    // An owner may set all its chips after a click; the unchanged ones return here without a
    // repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    updateAccessibleName();
    update();
}

void AITagChip::updateAccessibleName()
{
    setAccessibleName(m_selected ? tr("Remove tag %1").arg(m_tag) : tr("Add tag %1").arg(m_tag));
}

QSize AITagChip::sizeHint() const
{
    // The 20 is 10 px on either side; rounded up so the text is not cut: an advance of 41.3 gives
    // 62 px.
    return { int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()) + 20)), 22 };
}

void AITagChip::paintEvent(QPaintEvent *)
{
    const DSAppearance appearance = dsAppearance(this);
    const DSAccent &accent = dsAccent(this);
    if (m_selected) {
        paintCapsuleButton(
            this, accent.color().resolve(appearance), accent.onAccent().resolve(appearance), Qt::transparent);
    } else {
        paintCapsuleButton(this, DSColor::cardBackground().resolve(appearance),
            DSColor::textSecondary().resolve(appearance), DSColor::separator().resolve(appearance));
    }
}

} // namespace kelvo
