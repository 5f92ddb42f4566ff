/*
 * Restyles a calendar widget through its palette and its text formats. The colours are resolved
 * once from the widget it is placed in and then stored in the calendar, so they stay as they are
 * until the next call.
 */
#include "DesignSystem/DSCalendarStyle.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"

#include <QCalendarWidget>
#include <QTextCharFormat>

namespace kelvo::DSCalendarStyle {

void apply(QCalendarWidget *calendar, const QWidget *placedIn, QDate today)
{
    const DSAppearance appearance = dsAppearance(placedIn);
    const DSAccent &accent = dsAccent(placedIn);
    QPalette palette = calendar->palette();
    // Both groups are set so the chosen day looks the same when the window loses activation.
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Highlight, accent.color().resolve(appearance));
        palette.setColor(group, QPalette::HighlightedText, accent.onAccent().resolve(appearance));
    }
    calendar->setPalette(palette);

    // Without a format of their own, Qt draws weekend days in red.
    QTextCharFormat weekend;
    weekend.setForeground(DSColor::textPrimary().resolve(appearance));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);

    // Only today stands out; a day marked before (yesterday's today) not.
    calendar->setDateTextFormat(QDate(), QTextCharFormat());
    // Set after the reset above, which clears the formats of all dates.
    QTextCharFormat marked;
    marked.setForeground(accent.textAccent().resolve(appearance));
    marked.setFontWeight(QFont::Bold);
    calendar->setDateTextFormat(today, marked);
}

} // namespace kelvo::DSCalendarStyle
