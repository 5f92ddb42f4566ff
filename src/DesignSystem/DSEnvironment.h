#pragma once

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSAppearance.h"

#include <QEvent>
#include <optional>

class QPoint;
class QString;
class QWidget;

namespace kelvo {

// What a design-system view reads from where it is placed, the way an
// inherited property works: the accent set on the nearest ancestor (green
// when none set one) and the appearance of the widget's own palette.

// The accent in effect for `widget`: the one set on it or its nearest
// ancestor with setDsAccent(), else DSAccent::green(). A null widget gives green.
const DSAccent &dsAccent(const QWidget *widget);

// Makes `accent` the accent of `widget` and everything inside it, and repaints
// them. When the accent changes, `widget` and every widget inside it also get
// an event of type dsAccentChangeEvent(), for views that keep colours made
// from the accent (they make them again).
void setDsAccent(QWidget *widget, const DSAccent &accent);
QEvent::Type dsAccentChangeEvent();

// Whether motion is reduced for `widget`: the flag set on it or its nearest
// ancestor with setDsReduceMotion(), else false. Hover fades then show at once.
bool dsReduceMotion(const QWidget *widget);
void setDsReduceMotion(QWidget *widget, bool reduce);

// Whether `widget` is drawn over a photograph: the flag set on it or its
// nearest ancestor with setDsOverImage(), else false. The view background
// sets it on the view it lies under; a panel of its own over it (the
// sidebar) sets false.
bool dsOverImage(const QWidget *widget);
// Sets the flag for `widget` and everything inside it; none makes it follow
// its parent again. A change changes the colours the design system
// resolves there: the widgets get a palette change event (views that keep
// resolved colours make them again) and are repainted.
void setDsOverImage(QWidget *widget, std::optional<bool> overImage);

// The appearance of `widget`'s palette (DSAppearance::fromPalette), over an
// image when dsOverImage(); for a null widget, the application palette's.
DSAppearance dsAppearance(const QWidget *widget);

// Shows `tip` for a painted piece at `globalPos`, or hides the tooltip when the
// point has none, so a stale tip of a neighbouring piece never lingers.
void dsShowToolTip(const QPoint &globalPos, const QString &tip, QWidget *widget);

} // namespace kelvo
