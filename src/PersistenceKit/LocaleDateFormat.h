#pragma once

#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTime>

namespace kelvo::LocaleDateFormat {

// Short date and time texts in a locale's own order, words and punctuation,
// from the locale data of ICU: a skeleton names the fields wanted ("EEEMMMd":
// abbreviated weekday, day, abbreviated month; "jm": hour and minute in the
// locale's 12- or 24-hour clock) and the locale supplies the pattern around
// them. Dates are always Gregorian, as everywhere else in the program.
// Thread-safe.

// The ICU locale id of a Qt locale: language, script and territory
// ("zh_Hant_TW"), with the Gregorian calendar. Where ICU lacks the script,
// the language's usual one; where it lacks the language, English.
QByteArray icuLocaleId(const QLocale &locale);

// The locale's pattern for a skeleton, in ICU pattern syntax ("EEE, MMM d").
QString pattern(QStringView skeleton, const QLocale &locale);

// The date formatted with the locale's pattern for a skeleton of date fields.
QString formatDate(const QDate &date, QStringView skeleton, const QLocale &locale);

// The hour and minute on the locale's clock ("9:30 AM", "09:30", "上午9:30").
QString formatTime(const QTime &time, const QLocale &locale);
// The same with the seconds ("9:30:05 AM", "09:30:05").
QString formatTimeWithSeconds(const QTime &time, const QLocale &locale);

} // namespace kelvo::LocaleDateFormat
