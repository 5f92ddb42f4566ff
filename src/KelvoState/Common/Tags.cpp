#include "KelvoState/Common/Tags.h"

#include <algorithm>

namespace kelvo {

namespace {

const QString kTagScheme = QStringLiteral("kelvo-tag");

// A letter or number of any script, "_" or "-": what the tag expression's
// class [\p{L}\p{N}_-] takes.
bool isTagCharacter(char32_t character)
{
    return character == U'_' || character == U'-' || QChar::isLetterOrNumber(character);
}

QString tagKey(const QString &tag)
{
    return tag.normalized(QString::NormalizationForm_C);
}

} // namespace

const QRegularExpression &tagExpression()
{
    static const QRegularExpression expression(QStringLiteral("#([\\p{L}\\p{N}_-]+)"));
    return expression;
}

void TagCollector::addTagsOf(const QString &text)
{
    // The scan tagExpression() describes, by hand: one match of the
    // expression costs thousands of instructions, and start-up gathers the
    // tags of every task and note.
    const qsizetype size = text.size();
    for (qsizetype at = text.indexOf(u'#'); at >= 0; at = text.indexOf(u'#', at)) {
        qsizetype end = at + 1;
        while (end < size) {
            char32_t character = text.at(end).unicode();
            qsizetype width = 1;
            if (QChar::isHighSurrogate(character) && end + 1 < size && text.at(end + 1).isLowSurrogate()) {
                character = QChar::surrogateToUcs4(text.at(end), text.at(end + 1));
                width = 2;
            }
            if (!isTagCharacter(character))
                break;
            end += width;
        }
        if (end == at + 1) {
            ++at;
            continue;
        }
        QString tag = text.mid(at + 1, end - at - 1).toLower();
        at = end;
        QString key = tagKey(tag);
        if (!m_keys.contains(key)) {
            m_keys.insert(std::move(key));
            m_tags.append(std::move(tag));
        }
    }
}

void TagCollector::addTags(const QStringList &tags)
{
    for (const QString &tag : tags) {
        QString key = tagKey(tag);
        if (!m_keys.contains(key)) {
            m_keys.insert(std::move(key));
            m_tags.append(tag);
        }
    }
}

QStringList extractTags(const QString &text)
{
    TagCollector collector;
    collector.addTagsOf(text);
    return collector.takeTags();
}

bool sameTag(const QString &a, const QString &b)
{
    return a == b || tagKey(a) == tagKey(b);
}

QUrl tagLink(const QString &tag)
{
    QUrl url;
    url.setScheme(kTagScheme);
    url.setHost(QStringLiteral("tag"));
    url.setPath(u'/' + tag.toLower(), QUrl::DecodedMode);
    return url.isValid() ? url : QUrl();
}

std::optional<QString> tagFromLink(const QUrl &url)
{
    // QUrl keeps schemes lower-cased, so this also accepts "KELVO-TAG:".
    if (url.scheme() != kTagScheme)
        return std::nullopt;
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == u"/")
        return std::nullopt;
    const QString component = path.mid(path.lastIndexOf(u'/') + 1);
    if (component.isEmpty())
        return std::nullopt;
    return component.toLower();
}

void sortTags(QStringList &tags)
{
    // UTF-16 order differs from code-point order above the surrogates, so
    // compare the code points of the composed texts.
    std::vector<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(size_t(tags.size()));
    for (QString &tag : tags)
        keyed.emplace_back(tagKey(tag).toUcs4(), std::move(tag));
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    tags.clear();
    for (auto &entry : keyed)
        tags.append(std::move(entry.second));
}

} // namespace kelvo
