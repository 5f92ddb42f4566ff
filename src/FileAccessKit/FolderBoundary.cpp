#include "FileAccessKit/FolderBoundary.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace kelvo::FolderBoundary {

namespace {

std::optional<QString> realPath(const QString &path)
{
    char buffer[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buffer))
        return std::nullopt;
    return QFile::decodeName(buffer);
}

bool isEntry(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString joined(const QString &folder, const QString &name)
{
    if (folder == QLatin1String("/"))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace

std::optional<QString> resolve(const QString &path, bool followFinalLink)
{
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    const QString cleaned = QDir::cleanPath(path);
    if (cleaned == QLatin1String("/"))
        return cleaned;

    const qsizetype slash = cleaned.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash == 0 ? QStringLiteral("/") : cleaned.left(slash);
    const QString name = cleaned.mid(slash + 1);
    if (!followFinalLink) {
        if (name == QLatin1String(".."))
            return realPath(cleaned);
        const auto folder = resolve(parent, true);
        return folder ? std::optional(joined(*folder, name)) : std::nullopt;
    }

    if (auto real = realPath(cleaned))
        return real;
    // Something exists but cannot be resolved: a dangling or looping link,
    // or a component we may not search. Its place is unknown.
    if (errno != ENOENT || isEntry(cleaned))
        return std::nullopt;
    // Only the last components are missing (cleanPath leaves ".." only right
    // after the root, which always exists), so the tail can be appended.
    const auto folder = resolve(parent, true);
    return folder ? std::optional(joined(*folder, name)) : std::nullopt;
}

bool contains(const QString &root, const QString &path)
{
    if (!path.startsWith(root))
        return false;
    if (path.size() == root.size())
        return true;
    return root.endsWith(QLatin1Char('/')) || path.at(root.size()) == QLatin1Char('/');
}

} // namespace kelvo::FolderBoundary
