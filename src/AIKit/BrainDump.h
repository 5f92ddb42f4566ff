#pragma once

#include "AIKit/ExtractedTask.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace kelvo {

// A voice note or a drawing turned into a note: a title, the body as
// Markdown, and the action items found in it. The title is one line and the
// body holds no comment marks (AIModelText), so neither can forge a task line.
struct BrainDump
{
    QString title; // "title"
    QString markdown; // "markdown"
    QList<ExtractedTask> tasks; // "tasks"

    // "title" and "markdown" must be strings; "tasks" absent or null is
    // empty, else an array whose every element decodes as an ExtractedTask.
    // Anything else gives no record.
    static std::optional<BrainDump> fromJson(const QJsonObject &object);
};

} // namespace kelvo
