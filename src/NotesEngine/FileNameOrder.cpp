/*
 * Settles the locale first, since the collator takes it when constructed, then sets numeric and
 * case-blind comparison on it.
 */
#include "NotesEngine/FileNameOrder.h"

#include <QLocale>

namespace kelvo {

QCollator fileNameCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace kelvo
