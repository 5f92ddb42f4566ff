/*
 * Builds one collator by value from the chosen locale; both options are set before any caller
 * compares.
 */
#include "PersistenceKit/NameCollation.h"

namespace kelvo {

QCollator nameCollator(const QLocale &locale)
{
    QCollator collator(locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace kelvo
