#include "PersistenceKit/SafeFileName.h"

namespace kelvo {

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
    return component;
}

} // namespace kelvo
