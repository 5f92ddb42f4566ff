#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace kelvo {

// One task found in a text. Its id is its identity in lists and is never read
// from a reply: every ExtractedTask made (by decoding, or from a title and a
// due-date text) gets a fresh random UUID, so two decodings of one reply never
// compare equal. Copies keep the id. The title is made safe for a task line
// (AIModelText::cleanTitle) whichever way the record is made.
struct ExtractedTask
{
    ExtractedTask(QString title, std::optional<QString> dueDate);

    QString title; // "title"
    std::optional<QString> dueDate; // "due_date", expected as YYYY-MM-DD
    QUuid id;

    // "title" must be a string; "due_date" absent or null gives none, another
    // non-string type gives no record. "id" and other keys are ignored.
    static std::optional<ExtractedTask> fromJson(const QJsonObject &object);

    // As ParsedTask::parsedDueDate().
    std::optional<QDateTime> parsedDueDate() const;

    friend bool operator==(const ExtractedTask &, const ExtractedTask &) = default;
};

} // namespace kelvo
