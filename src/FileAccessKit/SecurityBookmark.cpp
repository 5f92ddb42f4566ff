/*
 * Turns a folder path into a compact JSON record and back, with the device and inode numbers that
 * later tell whether the same folder still stands there. make() canonicalises the path before it
 * looks up the identity, so path and numbers describe the same target. resolve() and linkedPath()
 * both go through parse(), which accepts a record whole or not at all; after that only resolve()
 * touches the disk. Nothing is kept between calls.
 */
#include "FileAccessKit/SecurityBookmark.h"

#include "FileAccessKit/FolderBoundary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <sys/stat.h>

namespace kelvo::SecurityBookmark {

namespace {

constexpr int currentVersion = 1;
constexpr auto formatName = "kelvo-folder-link";

QString tr(const char *text)
{
    return QCoreApplication::translate("SecurityBookmark", text);
}

struct Identity
{
    quint64 device = 0;
    quint64 inode = 0;
};

// The folder's identity, or the error of looking it up.
FileResult<Identity> identityOf(const QString &path, const QString &what)
{
    // stat() follows symbolic links, so the numbers belong to the folder a link leads to, not to
    // the link.
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return FileError::fromSystem(errno, path, what);
    // stat() succeeds for a plain file and leaves no error behind, so the error code is supplied
    // by hand.
    if (!S_ISDIR(info.st_mode))
        return FileError::fromSystem(ENOTDIR, path, what);
    return Identity { quint64(info.st_dev), quint64(info.st_ino) };
}

struct Link
{
    QString path;
    Identity identity;
    int version = 0;
};

// What a link holds; none for data that is not a link of this program (or
// one from a newer version).
std::optional<Link> parse(const QByteArray &data)
{
    // Malformed JSON yields an empty object here; every lookup then gives its default, and the
    // version of 0 fails the check below.
    const QJsonObject object = QJsonDocument::fromJson(data).object();
    Link link;
    link.path = object.value(QStringLiteral("path")).toString();
    link.version = object.value(QStringLiteral("version")).toInt();
    // A failed conversion also gives 0, so the flags are needed to tell it from a stored 0. A
    // device or inode stored as a JSON number fails too, since toString() gives an empty string
    // for it.
    bool deviceOk = false;
    bool inodeOk = false;
    link.identity = { object.value(QStringLiteral("device")).toString().toULongLong(&deviceOk),
        object.value(QStringLiteral("inode")).toString().toULongLong(&inodeOk) };
    if (object.value(QStringLiteral("format")).toString() != QLatin1String(formatName) || link.version < 1
        || link.version > currentVersion || !QDir::isAbsolutePath(link.path) || !deviceOk || !inodeOk)
        return std::nullopt;
    return link;
}

} // namespace

FileResult<QByteArray> make(const QString &path)
{
    const QString what = tr("Could not link the folder “%1”").arg(path);
    // A relative path is taken from the current directory of this run; parse() would refuse a
    // record that held one.
    const auto canonical
        = FolderBoundary::resolve(QDir::isAbsolutePath(path) ? path : QDir().absoluteFilePath(path), true);
    if (!canonical)
        return FileError::fromSystem(ENOENT, path, what);
    auto identity = identityOf(*canonical, what);
    if (!identity)
        return identity.error();

    QJsonObject object;
    object.insert(QStringLiteral("format"), QLatin1String(formatName));
    object.insert(QStringLiteral("version"), currentVersion);
    object.insert(QStringLiteral("path"), *canonical);
    // As text: JSON numbers are doubles and would round large inode numbers.
    object.insert(QStringLiteral("device"), QString::number(identity->device));
    object.insert(QStringLiteral("inode"), QString::number(identity->inode));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

FileResult<Resolved> resolve(const QByteArray &data)
{
    const std::optional<Link> link = parse(data);
    if (!link)
        return FileError::refusal(FileError::Kind::unsupportedFormat, QString(),
            tr("The link to a folder cannot be read; link the folder again."));
    const QString &path = link->path;
    const Identity &linked = link->identity;
    const int version = link->version;

    const QString what = tr("The linked folder “%1” cannot be reached").arg(path);
    // The identity comes first because it tells a missing folder from a file at the path, while a
    // failed canonicalisation is reported as ENOENT whatever its cause.
    auto identity = identityOf(path, what);
    if (!identity)
        return identity.error();
    const auto canonical = FolderBoundary::resolve(path, true);
    if (!canonical)
        return FileError::fromSystem(ENOENT, path, what);

    Resolved resolved;
    resolved.path = *canonical;
    // A folder deleted and created again at the same path usually differs in its inode alone, so
    // comparing paths would not be enough.
    resolved.isStale = *canonical != path || identity->device != linked.device
        || identity->inode != linked.inode || version != currentVersion;
    return resolved;
}

std::optional<QString> linkedPath(const QByteArray &data)
{
    const std::optional<Link> link = parse(data);
    return link ? std::optional(link->path) : std::nullopt;
}

} // namespace kelvo::SecurityBookmark
