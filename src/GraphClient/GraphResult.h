#pragma once

#include "GraphClient/GraphError.h"
#include "PersistenceKit/Result.h"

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

// A value of type T or the GraphError that prevented it. A result made
// without either holds invalidResponse (GraphError's default).
template<typename T>
using GraphResult = Result<T, GraphError>;

} // namespace kelvo
