#pragma once

#include "AIKit/ExtractedTask.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <optional>

namespace kelvo {

// The reply of task extraction: {"tasks": [ExtractedTask...]}. The key is
// required; an element that does not decode fails the whole envelope.
struct ExtractedTasksEnvelope
{
    QList<ExtractedTask> tasks;

    static std::optional<ExtractedTasksEnvelope> fromJson(const QJsonObject &object);
};

// The reply of tag suggestion: {"tags": [string...]}. The key is required and
// every element must be a string.
struct TagsEnvelope
{
    QStringList tags;

    static std::optional<TagsEnvelope> fromJson(const QJsonObject &object);
};

} // namespace kelvo
