#pragma once

#include "GraphClient/GraphError.h"

#include <utility>
#include <variant>

// How the Microsoft code waits for the network
// ==============================================
//
// Every operation that talks to Microsoft is a QCoro coroutine returning
// QCoro::Task<GraphResult<T>>, run on the main thread over Qt's network
// access manager: nothing blocks and no second thread is involved. Failures
// are values (GraphError), never exceptions, so a caller reads the result and
// decides between retrying, asking for a new sign-in and giving up.
//
// - Await: `const GraphResult<QList<GraphTaskDTO>> tasks = co_await
//   client.fetchTasks(listID);`, then check `tasks.ok()`.
// - Arguments: coroutines take their arguments by value (a reference would
//   dangle across a suspension). GraphClient's operations copy the session
//   handle into the coroutine, so a client may be a temporary.
// - Cancel: there is no cancellation of a running request. A caller that no
//   longer wants a result keeps a generation number, increments it to cancel,
//   and drops a result whose number no longer matches. A request ends by
//   itself at the latest after the configured timeout.
// - After every co_await the world may have changed: the store's records may
//   have been edited or deleted (TodoTask::isDeleted()), the account signed
//   out, the owning object destroyed. Code that resumes after an await holds
//   what it needs by value or through QPointer / std::shared_ptr, and
//   re-fetches records by their id before it writes to them.

namespace kelvo {

// A value of type T or the GraphError that prevented it.
template<typename T>
class GraphResult
{
public:
    // Holds invalidResponse; exists only for code that must default-construct
    // its results (QCoro::waitFor).
    GraphResult()
        : m_state(std::in_place_index<1>, GraphError::invalidResponse())
    { }
    GraphResult(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    { }
    GraphResult(GraphError error)
        : m_state(std::in_place_index<1>, std::move(error))
    { }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    T &value() { return std::get<0>(m_state); }
    const T &value() const { return std::get<0>(m_state); }
    T take() { return std::move(std::get<0>(m_state)); }
    const GraphError &error() const { return std::get<1>(m_state); }

private:
    std::variant<T, GraphError> m_state;
};

// Success without a value, or the error.
template<>
class GraphResult<void>
{
public:
    GraphResult() = default;
    GraphResult(GraphError error)
        : m_error(std::move(error))
    { }

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    const GraphError &error() const { return *m_error; }

private:
    std::optional<GraphError> m_error;
};

} // namespace kelvo
