#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace kelvo {

class GraphError;

// How the Microsoft sync's statuses say what waits or was refused: in the
// user's terms, never in Graph's own text (which speaks of its store and of
// credentials, and is not translated). Why a request failed is kept with what
// waits as a reason key, a word that stays the same across versions, and is
// put into words when the status is shown.
class MicrosoftSyncWording
{
    Q_DECLARE_TR_FUNCTIONS(MicrosoftSyncWording)

public:
    // The reason key of a failure: "forbidden" (403: To Do does not let the
    // user do it), "notFound", "invalid" (400), "conflict" (409),
    // "unreadable" (an answer that could not be read), "refused" (any other
    // answer of To Do's), "failed" (anything else).
    static QString reasonKey(const GraphError &error);
    static bool isForbidden(const QString &key) { return key == u"forbidden"; }
    static bool isNotFound(const QString &key) { return key == u"notFound"; }
    // The reason as a short clause for the status ("not found there for
    // now"); empty for a key it does not know, such as Graph's text that an
    // older version kept in its place.
    static QString reasonText(const QString &key);

    // A task's or list's name as the status quotes it: “Name”, shortened
    // past 60 characters; "an untitled task" for a blank one.
    static QString quotedName(const QString &name);
    // "“A”", "“A” and “B”", "“A” and 2 others".
    static QString nameList(const QStringList &names);
};

} // namespace kelvo
