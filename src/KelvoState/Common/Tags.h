#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace kelvo {

// Tags: a run of Unicode letters, numbers, "_" and "-" written after "#" in a
// task title or a note ("#work", "#crème-brûlée_2"). There is no word-boundary
// rule: "a#b" carries the tag b; "#" followed by a blank carries none. Tags
// are compared lower-cased, and two tags whose texts are canonically
// equivalent Unicode are the same tag.

// The tag expression, matched left to right without overlap; capture 1 is the
// tag as written. Compiled once.
const QRegularExpression &tagExpression();

// The distinct lower-cased tags of `text` in the order of their first
// occurrence; empty when the text has none.
QStringList extractTags(const QString &text);

// Gathers the distinct tags of several texts, lower-cased, in the order of
// their first occurrence.
class TagCollector
{
public:
    void addTagsOf(const QString &text);
    // Adds tags found already (extractTags()), as addTagsOf() would have.
    void addTags(const QStringList &tags);
    const QStringList &tags() const { return m_tags; }
    QStringList takeTags() { return std::move(m_tags); }

private:
    QStringList m_tags;
    // The composed form of every tag in m_tags.
    QSet<QString> m_keys;
};

// Whether two tags are the same tag: equal texts after canonical composition.
// The caller lower-cases first where case must not count.
bool sameTag(const QString &a, const QString &b);

// The link of a tag: "kelvo-tag://tag/" followed by the lower-cased tag,
// percent-encoded where a URL path needs it. Invalid when none can be formed.
QUrl tagLink(const QString &tag);

// The lower-cased tag of a tag link: the last path component (decoded) of a
// URL whose scheme is exactly "kelvo-tag"; none for any other URL and for an
// empty last component. The host plays no part.
std::optional<QString> tagFromLink(const QUrl &url);

// Sorts tags by the Unicode code points of their composed form, which is the
// order of the tag index (not locale-aware).
void sortTags(QStringList &tags);

} // namespace kelvo
