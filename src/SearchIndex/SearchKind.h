#pragma once

#include <QHashFunctions>
#include <QString>
#include <array>
#include <optional>

namespace kelvo {

// What a row of the search index stands for. The raw value is what the index
// stores and what a hit's identity begins with.
enum class SearchKind { task, note, file };

inline constexpr std::array<SearchKind, 3> allSearchKinds { SearchKind::task, SearchKind::note,
    SearchKind::file };

inline size_t qHash(SearchKind kind, size_t seed = 0) noexcept
{
    return ::qHash(int(kind), seed);
}

// "task", "note", "file".
QString rawValue(SearchKind kind);
// Exact, case-sensitive match of the whole string; none for any other text.
std::optional<SearchKind> searchKindFromRaw(QStringView raw);

} // namespace kelvo
