#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace kelvo {

// The My Day briefing: a headline and a body of short lines (which may start
// with "- ", "• " or "* " and carry inline Markdown).
struct MyDaySummary
{
    QString headline;
    QString body;

    // Both members must be strings; other members are ignored.
    static std::optional<MyDaySummary> fromJson(const QJsonObject &object);
    // {"headline": ..., "body": ...}
    QByteArray toJson() const;

    friend bool operator==(const MyDaySummary &, const MyDaySummary &) = default;
};

} // namespace kelvo
