#pragma once

#include <QMetaEnum>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>
#include <type_traits>
#include <utility>

namespace kelvo {

// Enumerations stored as text. Each is declared with Q_ENUM_NS (in a small
// namespace of its own, since a namespace takes Q_NAMESPACE only once) and is
// stored as its raw value: the name of its enumerator, except for the cases
// that an enumeration lists in a specialisation of RawValueTexts.
template<typename Enum>
struct RawValueTexts
{
    // Cases whose stored text is not their enumerator's name, with that text.
    static constexpr std::array<std::pair<Enum, const char16_t *>, 0> differing {};
};

namespace detail {

template<typename Enum>
std::optional<QStringView> differingText(Enum value)
{
    for (const auto &[other, text] : RawValueTexts<Enum>::differing) {
        if (other == value)
            return QStringView(text);
    }
    return std::nullopt;
}

} // namespace detail

// The stored text of `value`.
template<typename Enum>
    requires std::is_enum_v<Enum>
QString rawValue(Enum value)
{
    if (const std::optional<QStringView> text = detail::differingText(value))
        return text->toString();
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
}

// The case whose raw value is exactly `raw` (whole string, case-sensitive), or
// none. A name qualified with its scope is no raw value.
template<typename Enum>
    requires std::is_enum_v<Enum>
std::optional<Enum> enumFromRawValue(QStringView raw)
{
    const QMetaEnum meta = QMetaEnum::fromType<Enum>();
    for (int i = 0; i < meta.keyCount(); ++i) {
        const auto value = Enum(meta.value(i));
        const std::optional<QStringView> text = detail::differingText(value);
        if (text ? raw == *text : raw == QLatin1StringView(meta.key(i)))
            return value;
    }
    return std::nullopt;
}

// The same for an enumeration that still has a rawValue() overload of its
// own: the case of `cases` whose raw value is exactly `raw`, or none. New
// stored enumerations use the Q_ENUM_NS form above.
template<typename Enum, std::size_t N>
std::optional<Enum> enumFromRawValue(const std::array<Enum, N> &cases, QStringView raw)
{
    for (Enum value : cases) {
        if (raw == rawValue(value))
            return value;
    }
    return std::nullopt;
}

} // namespace kelvo
