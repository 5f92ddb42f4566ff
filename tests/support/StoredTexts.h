#pragma once

#include "PersistenceKit/RawValue.h"

#include <QStringList>

namespace kelvo::test {

// The stored text of every case in `cases`, in order; a text that does not
// read back as its own case is marked, so that a comparison shows which.
template<typename Cases>
QStringList storedTexts(const Cases &cases)
{
    QStringList out;
    for (auto value : cases) {
        out << rawValue(value);
        if (enumFromRawValue<decltype(value)>(out.last()) != value)
            out.last() += QStringLiteral(" (does not parse back)");
    }
    return out;
}

} // namespace kelvo::test
