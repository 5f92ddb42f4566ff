#pragma once

#include <QDate>

class QCalendarWidget;
class QWidget;

namespace kelvo {

// The design system's look for a month calendar (the due-date popover):
// the accent in effect where it is placed for the month bar and the chosen
// day (the accent's colour under the accent's on-accent text), and today
// marked in bold in the accent's text colour. Weekends are drawn like other
// days. Colours are those of the appearance the calendar is placed in; call
// again when the accent or the appearance changes.
namespace DSCalendarStyle {
void apply(QCalendarWidget *calendar, const QWidget *placedIn, QDate today);
} // namespace DSCalendarStyle

} // namespace kelvo
