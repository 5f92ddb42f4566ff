#pragma once

#include <QtCore/QSharedData>
#include <optional>
#include <utility>

namespace kelvo {

// An immutable value behind one pointer, shared by its copies: for the few
// large fields of a record kept once for every line of a long text, so that
// the record stays small (a QString is three pointers, an optional one four).
// An empty value takes no allocation. Reads as a const T.
template<typename T>
class SharedValue
{
public:
    SharedValue() = default;
    SharedValue(T value) // NOLINT(google-explicit-constructor): stands for a T
    {
        if (!isEmpty(value))
            m_data = new Data(std::move(value));
    }

    const T &get() const { return m_data ? m_data->value : empty(); }
    operator const T &() const { return get(); } // NOLINT(google-explicit-constructor)
    const T *operator->() const { return &get(); }
    const T &operator*() const { return get(); }

    friend bool operator==(const SharedValue &a, const SharedValue &b)
    {
        return a.m_data == b.m_data || a.get() == b.get();
    }

private:
    struct Data : QSharedData
    {
        explicit Data(T v)
            : value(std::move(v))
        { }
        T value;
    };

    static bool isEmpty(const T &value)
    {
        if constexpr (requires { value.has_value(); })
            return !value.has_value();
        else if constexpr (requires { value.isNull(); })
            return value.isNull();
        else
            return value.isEmpty();
    }
    static const T &empty()
    {
        static const T none {};
        return none;
    }

    QExplicitlySharedDataPointer<Data> m_data;
};

} // namespace kelvo
