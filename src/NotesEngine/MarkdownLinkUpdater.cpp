#include "NotesEngine/MarkdownLinkUpdater.h"

#include "FileAccessKit/DirectoryListing.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

namespace kelvo::MarkdownLinkUpdater {

namespace {

using Transform = std::function<std::optional<QString>(const QString &target)>;

const QRegularExpression &linkPattern()
{
    // Unicode properties on, so that "\s" takes every white space character
    // and not only the ASCII ones.
    static const QRegularExpression pattern(
        QStringLiteral(R"((\[[^\]]*\]\()([^)\s]+)(\)))"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The target with its percent escapes decoded; none when an escape is
// ill-formed or the decoded bytes are not UTF-8.
std::optional<QString> percentDecoded(const QString &target)
{
    if (!target.contains(QLatin1Char('%')))
        return target;
    QByteArray bytes;
    for (qsizetype i = 0; i < target.size(); ++i) {
        if (target[i] != QLatin1Char('%')) {
            bytes += QStringView(target).sliced(i, 1).toUtf8();
            continue;
        }
        if (i + 2 >= target.size())
            return std::nullopt;
        const int high = hexValue(target[i + 1].unicode());
        const int low = hexValue(target[i + 2].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

bool needsEncoding(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7F || c.isSpace() || u == '%' || u == '(' || u == ')' || u == '<' || u == '>'
        || u == '\\' || u == '`';
}

// A path written as a link target that CommonMark reads back as the same path
// and that the link pattern matches again.
QString encodedTarget(const QString &path)
{
    QString target;
    target.reserve(path.size());
    for (const QChar c : path) {
        if (!needsEncoding(c)) {
            target += c;
            continue;
        }
        // Every character that needs it lies in the BMP: one code unit.
        const QByteArray utf8 = QString(c).toUtf8();
        for (const char byte : utf8)
            target += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return target;
}

QString resolveTarget(const QString &target, const QString &directory)
{
    const QString path = percentDecoded(target).value_or(target);
    return QDir::cleanPath(directory + QLatin1Char('/') + path);
}

// The path from `directory` to `target` ("../a/x.md"), as plain text. The
// same folder is ".", never an empty target.
QString relativePath(const QString &directory, const QString &target)
{
    const QStringList from = QDir::cleanPath(directory).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList to = QDir::cleanPath(target).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    qsizetype common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common])
        ++common;
    QStringList parts;
    for (qsizetype i = common; i < from.size(); ++i)
        parts.append(QStringLiteral(".."));
    for (qsizetype i = common; i < to.size(); ++i)
        parts.append(to[i]);
    return parts.isEmpty() ? QStringLiteral(".") : parts.join(QLatin1Char('/'));
}

bool isLeftAlone(const QString &target)
{
    return target.startsWith(QLatin1Char('#')) || target.startsWith(QLatin1Char('/'))
        || target.contains(QLatin1String("://")) || target.startsWith(QLatin1String("mailto:"));
}

// The text with every link's target passed through `transform`; a target it
// gives nothing for, and the link text around every target, stay as written.
QString rewriteLinks(const QString &text, const Transform &transform)
{
    QString result;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = linkPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString target = match.captured(2);
        if (isLeftAlone(target))
            continue;
        const auto replacement = transform(target);
        if (!replacement)
            continue;
        result += QStringView(text).sliced(copied, match.capturedStart(2) - copied);
        result += *replacement;
        copied = match.capturedEnd(2);
    }
    if (copied == 0)
        return text;
    result += QStringView(text).sliced(copied);
    return result;
}

// Every Markdown file below the root, depth first, names in plain order.
void collectMarkdownFiles(const QString &folder, QStringList &files)
{
    QStringList names;
    QStringList folders;
    DirectoryListing::forEach(
        QFile::encodeName(folder), [&](const char *name, DirectoryListing::EntryType type) {
            if (DirectoryListing::isHidden(name))
                return;
            const QString decoded = QFile::decodeName(name);
            if (type == DirectoryListing::EntryType::directory)
                folders.append(decoded);
            else if (type == DirectoryListing::EntryType::file
                && decoded.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
                names.append(decoded);
        });
    std::sort(names.begin(), names.end());
    std::sort(folders.begin(), folders.end());
    for (const QString &name : std::as_const(names))
        files.append(folder + QLatin1Char('/') + name);
    for (const QString &name : std::as_const(folders))
        collectMarkdownFiles(folder + QLatin1Char('/') + name, files);
}

QString directoryOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

QList<LinkEdit> edits(
    const QString &rootPath, const QString &oldPath, const QString &newPath, const ReadFunction &read)
{
    const QString moved = QDir::cleanPath(oldPath);
    QStringList files;
    collectMarkdownFiles(QDir::cleanPath(rootPath), files);

    QList<LinkEdit> result;
    for (const QString &file : std::as_const(files)) {
        if (file == moved)
            continue;
        const auto text = read(file);
        if (!text)
            continue;
        const QString directory = directoryOf(file);
        int count = 0;
        QString rewritten = rewriteLinks(*text, [&](const QString &target) -> std::optional<QString> {
            if (resolveTarget(target, directory) != moved)
                return std::nullopt;
            ++count;
            return encodedTarget(relativePath(directory, newPath));
        });
        if (count > 0)
            result.append({ file, count, std::move(rewritten) });
    }
    return result;
}

QString rebaseLinks(const QString &text, const QString &oldDirectory, const QString &newDirectory)
{
    return rewriteLinks(text, [&](const QString &target) -> std::optional<QString> {
        return encodedTarget(relativePath(newDirectory, resolveTarget(target, oldDirectory)));
    });
}

} // namespace kelvo::MarkdownLinkUpdater
