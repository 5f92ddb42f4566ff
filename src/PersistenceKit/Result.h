#pragma once

#include <optional>
#include <utility>
#include <variant>

namespace kelvo {

// A value, or the expected error that prevented it (StoreResult, FileResult,
// GraphResult). Check ok() before taking the value or the error.
template<typename T, typename Error>
class Result
{
public:
    // Holds a default-made error; exists only for code that must
    // default-construct its results (QCoro::waitFor), and compiles only for
    // an Error that can be made without arguments.
    Result()
        : m_state(std::in_place_index<1>)
    { }
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    { }
    Result(Error error)
        : m_state(std::in_place_index<1>, std::move(error))
    { }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    T &value() { return std::get<0>(m_state); }
    const T &value() const { return std::get<0>(m_state); }
    T *operator->() { return &std::get<0>(m_state); }
    const T *operator->() const { return &std::get<0>(m_state); }
    T take() { return std::move(std::get<0>(m_state)); }
    const Error &error() const { return std::get<1>(m_state); }

private:
    std::variant<T, Error> m_state;
};

// Success without a value, or the error.
template<typename Error>
class Result<void, Error>
{
public:
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
    { }

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    const Error &error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

} // namespace kelvo
