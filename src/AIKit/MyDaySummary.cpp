/*
 * Converts the briefing between its two-member JSON form and a record of two strings.
 */
#include "AIKit/MyDaySummary.h"

#include "AIKit/AIJsonReader.h"

#include <QJsonDocument>

namespace kelvo {

std::optional<MyDaySummary> MyDaySummary::fromJson(const QJsonObject &object)
{
    AIJsonReader reader(object);
    MyDaySummary summary;
    summary.headline = reader.requiredString(u"headline");
    summary.body = reader.requiredString(u"body");
    if (!reader.ok())
        return std::nullopt;
    return summary;
}

QByteArray MyDaySummary::toJson() const
{
    // Written by hand so that "headline" comes first, as the format names it.
    const auto member = [](const char *key, const QString &value) -> QByteArray {
        // The JSON writer does the quoting and escaping: the value Hi is written as {"":"Hi"},
        // mid(4) drops the four characters before the value, and chopped(1) drops the closing
        // brace, leaving "Hi" with its quotes.
        return QByteArray("\"") + key + "\":"
            + QJsonDocument(QJsonObject { { QString(), value } })
                  .toJson(QJsonDocument::Compact)
                  .mid(4)
                  .chopped(1);
    };
    return '{' + member("headline", headline) + ',' + member("body", body) + '}';
}

} // namespace kelvo
