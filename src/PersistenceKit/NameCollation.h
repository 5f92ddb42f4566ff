#pragma once

#include <QCollator>
#include <QLocale>

namespace kelvo {

// The order people expect names in, the one a file manager shows: by the
// user's locale, letter case ignored, runs of digits compared by their value
// ("x 9" before "x 10"). Every place that sorts notebooks, notes, lists and
// files by name makes its collator here, so that they all agree.
//
// Qt gives the C locale (LANG=C, or a locale name Qt does not know, which
// it reads as C) no collation: its collator would compare code points,
// ignoring case-insensitivity and numeric mode alike. The C locale therefore
// stands for American English here.
//
// Making a collator is costly: make one per sort, not per comparison.
QCollator nameCollator(const QLocale &locale = QLocale());

} // namespace kelvo
