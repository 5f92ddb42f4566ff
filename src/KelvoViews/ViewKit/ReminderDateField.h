#pragma once

#include <QDateTimeEdit>
#include <QLocale>

namespace kelvo {

// A reminder's date and time as a compact text field: the locale's short
// date, then its hours and minutes (a reminder has no seconds), typed in
// place, with no stepper and no calendar. A click selects the part under
// it (the hours, the minutes, the day…), so that what the user types
// replaces that part rather than mixing with its digits. The field asks for
// the width of the widest text its format makes, so nothing scrolls out of
// sight while the user types.
class ReminderDateField final : public QDateTimeEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderDateField)

public:
    explicit ReminderDateField(QWidget *parent = nullptr);
    ~ReminderDateField() override;

    // The locale's short date and time formats without seconds (or
    // anything finer), in Qt's format syntax: "d MMM yyyy HH:mm" in the C
    // locale, "M/d/yy h:mm AP" in American English.
    static QString formatFor(const QLocale &locale);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace kelvo
