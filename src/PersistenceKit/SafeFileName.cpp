#include "PersistenceKit/SafeFileName.h"

#include <QTextBoundaryFinder>

namespace kelvo {

namespace {

// Most Linux file systems take at most this many bytes in one name.
constexpr qsizetype maxNameBytes = 255;
// A longer tail after the last dot is not an extension worth keeping.
constexpr qsizetype maxExtensionLength = 16;

qsizetype utf8Size(QStringView text)
{
    return text.toUtf8().size();
}

// Shortens `name` at a character boundary until it fits in maxNameBytes of
// UTF-8, keeping its extension.
QString bounded(const QString &name)
{
    if (utf8Size(name) <= maxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool hasExtension = dot > 0 && name.size() - dot <= maxExtensionLength;
    const QStringView extension = hasExtension ? QStringView(name).sliced(dot) : QStringView();
    const QStringView stem = QStringView(name).first(hasExtension ? dot : name.size());
    const qsizetype room = maxNameBytes - utf8Size(extension);

    // Whole characters only (a letter with its accents, an emoji with its
    // modifiers), so the name stays readable and valid UTF-16.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, stem);
    qsizetype end = 0;
    qsizetype bytes = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        const qsizetype size = utf8Size(stem.sliced(end, next - end));
        if (bytes + size > room)
            break;
        bytes += size;
        end = next;
    }
    return stem.first(end).toString() + extension;
}

} // namespace

std::optional<QString> safePathComponent(QStringView name)
{
    // A trailing separator ("photos/") names the component before it.
    qsizetype end = name.size();
    while (end > 0 && (name[end - 1] == u'/' || name[end - 1] == u'\\'))
        --end;
    qsizetype begin = end;
    while (begin > 0 && name[begin - 1] != u'/' && name[begin - 1] != u'\\')
        --begin;
    QString component = name.mid(begin, end - begin).toString();
    component.remove(QChar(u'\0'));
    if (component.isEmpty() || component == u"." || component == u"..")
        return std::nullopt;
    return bounded(component);
}

} // namespace kelvo
