#include "KelvoState/MicrosoftSync/MicrosoftSyncWording.h"

#include "GraphClient/GraphError.h"

namespace kelvo {

QString MicrosoftSyncWording::reasonKey(const GraphError &error)
{
    switch (error.kind()) {
    case GraphError::Kind::http:
        switch (error.status()) {
        case 400:
            return QStringLiteral("invalid");
        case 403:
            return QStringLiteral("forbidden");
        case 404:
            return QStringLiteral("notFound");
        case 409:
            return QStringLiteral("conflict");
        default:
            return QStringLiteral("refused");
        }
    case GraphError::Kind::invalidResponse:
    case GraphError::Kind::decoding:
        return QStringLiteral("unreadable");
    case GraphError::Kind::notSignedIn:
    case GraphError::Kind::signInCancelled:
    case GraphError::Kind::network:
        break;
    }
    return QStringLiteral("failed");
}

QString MicrosoftSyncWording::reasonText(const QString &key)
{
    if (key == u"forbidden")
        return tr("To Do does not let you do this");
    if (key == u"notFound")
        return tr("not found there for now");
    if (key == u"invalid")
        return tr("To Do refused the request as invalid");
    if (key == u"conflict")
        return tr("To Do reported a conflict");
    if (key == u"unreadable")
        return tr("To Do’s answer could not be read");
    if (key == u"refused")
        return tr("To Do refused the request");
    if (key == u"failed")
        return tr("the request failed");
    return QString();
}

QString MicrosoftSyncWording::quotedName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return tr("an untitled task");
    constexpr qsizetype longest = 60;
    const QString shown = name.size() > longest ? name.left(longest - 1) + u'…' : name;
    return u'“' + shown + u'”';
}

QString MicrosoftSyncWording::nameList(const QStringList &names)
{
    if (names.size() == 1)
        return names.first();
    if (names.size() == 2)
        return tr("%1 and %2").arg(names[0], names[1]);
    return tr("%1 and %n others", nullptr, int(names.size() - 1)).arg(names.first());
}

} // namespace kelvo
