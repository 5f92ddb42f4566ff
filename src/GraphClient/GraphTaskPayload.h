#pragma once

#include "GraphClient/GraphRecords.h"

namespace kelvo {

// The body of a task creation (POST) and a task update (PATCH).
//
// Written with its members in a fixed order: title, body, status, importance,
// isReminderOn, dueDateTime, reminderDateTime, recurrence. The body is
// {"content": bodyContent, "contentType": "text"}, left out when there is no
// bodyContent: an update that does not change the note leaves Graph's body
// (which may be formatted HTML) as it is. An absent due date,
// reminder or recurrence is written as JSON null when explicitNulls is set
// (so that a PATCH clears the remote value) and left out otherwise; the null
// rule holds only at the top level, never inside a present value.
struct GraphTaskPayload
{
    QString title;
    std::optional<QString> bodyContent;
    QString status;
    QString importance;
    std::optional<GraphDateTimeTimeZone> dueDateTime;
    std::optional<GraphDateTimeTimeZone> reminderDateTime;
    bool isReminderOn = false;
    std::optional<GraphRecurrence> recurrence;
    bool explicitNulls = false;

    QByteArray toJson() const;
};

} // namespace kelvo
