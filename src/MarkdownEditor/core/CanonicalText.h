#pragma once

#include <QtCore/QString>

namespace kelvo {

// Whether two texts are the same text: equal, or equal once both are
// composed (a precomposed accent and a letter with a combining accent read
// alike).
inline bool isCanonicallyEqual(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace kelvo
