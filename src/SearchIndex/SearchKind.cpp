/*
 * Converts search kinds to their stored text and back; a new kind needs both a case here and a
 * place in allSearchKinds.
 */
#include "SearchIndex/SearchKind.h"

#include "PersistenceKit/RawValue.h"

namespace kelvo {

QString rawValue(SearchKind kind)
{
    switch (kind) {
    case SearchKind::task:
        return QStringLiteral("task");
    case SearchKind::note:
        return QStringLiteral("note");
    case SearchKind::file:
        return QStringLiteral("file");
    }
    // Reached only by a value outside the enumerators, such as SearchKind(3).
    return QStringLiteral("task");
}

std::optional<SearchKind> searchKindFromRaw(QStringView raw)
{
    return enumFromRawValue(allSearchKinds, raw);
}

} // namespace kelvo
