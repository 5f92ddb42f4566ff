#include "PersistenceKit/LocaleDateFormat.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTimeZone>

#include <memory>
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/uloc.h>

namespace kelvo::LocaleDateFormat {

namespace {

const UChar *uchars(QStringView text)
{
    return text.utf16();
}

struct DateFormatCloser
{
    void operator()(UDateFormat *format) const { udat_close(format); }
};

struct PatternGeneratorCloser
{
    void operator()(UDateTimePatternGenerator *generator) const { udatpg_close(generator); }
};

// Opened formatters by locale id and skeleton. A formatter is not safe for
// concurrent use, so formatting happens under the same lock.
struct FormatterCache
{
    QMutex mutex;
    QHash<QLocale, QByteArray> localeIds;
    QHash<QByteArray, QString> patterns;
    QHash<QByteArray, std::shared_ptr<UDateFormat>> formatters;
};

FormatterCache &cache()
{
    static FormatterCache instance;
    return instance;
}

// Whether ICU holds date data of the id's own language: for a locale it
// lacks, ICU answers with its root data ("M03 13") or the process's default
// locale instead.
bool hasDateData(const QByteArray &id, const QByteArray &language)
{
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat *format = udat_open(UDAT_MEDIUM, UDAT_NONE, id.constData(), nullptr, 0, nullptr, 0, &status);
    if (U_FAILURE(status)) {
        udat_close(format);
        return false;
    }
    const QByteArray valid = udat_getLocaleByType(format, ULOC_VALID_LOCALE, &status);
    // A locale with a few words of its own may still take some month names
    // from the root ("M11").
    bool hasMonthNames = true;
    for (int32_t month = 0; month < 12 && hasMonthNames; ++month) {
        UChar name[32];
        const int32_t length = udat_getSymbols(format, UDAT_SHORT_MONTHS, month, name, 32, &status);
        hasMonthNames = U_SUCCESS(status)
            && QStringView(name, length) != QString::asprintf("M%02d", month + 1);
    }
    udat_close(format);
    return U_SUCCESS(status) && hasMonthNames
        && (valid == language || valid.startsWith(QByteArray(language + '_')));
}

// The locale with its script and territory ("zh_Hant_TW"), else with its
// territory in the language's usual script ("az_IR" for Azerbaijani in the
// Arabic script, which ICU lacks), else the language alone; English where ICU
// knows nothing of the language.
QByteArray resolveLocaleId(const QLocale &locale)
{
    static const QByteArray gregorian = QByteArrayLiteral("@calendar=gregorian");
    if (locale.language() == QLocale::C)
        return "en_US_POSIX" + gregorian;
    const QByteArray language = QLocale::languageToCode(locale.language()).toLatin1();
    const QByteArray territory = locale.territory() == QLocale::AnyTerritory
        ? QByteArray()
        : '_' + QLocale::territoryToCode(locale.territory()).toLatin1();
    QByteArrayList candidates;
    if (locale.script() != QLocale::AnyScript)
        candidates.append(language + '_' + QLocale::scriptToCode(locale.script()).toLatin1() + territory);
    candidates.append(language + territory);
    candidates.append(language);
    for (const QByteArray &candidate : std::as_const(candidates)) {
        const QByteArray id = candidate + gregorian;
        if (hasDateData(id, language))
            return id;
    }
    return "en" + gregorian;
}

QByteArray cacheKey(const QByteArray &localeId, QStringView skeleton)
{
    return localeId + '\n' + skeleton.toUtf8();
}

QString generatePattern(const QByteArray &localeId, QStringView skeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UDateTimePatternGenerator, PatternGeneratorCloser> generator(
        udatpg_open(localeId.constData(), &status));
    if (U_FAILURE(status))
        return QString();
    QString result(64, Qt::Uninitialized);
    int32_t length = udatpg_getBestPattern(generator.get(), uchars(skeleton), int32_t(skeleton.size()),
        reinterpret_cast<UChar *>(result.data()), int32_t(result.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        result.resize(length);
        length = udatpg_getBestPattern(generator.get(), uchars(skeleton), int32_t(skeleton.size()),
            reinterpret_cast<UChar *>(result.data()), int32_t(result.size()), &status);
    }
    if (U_FAILURE(status))
        return QString();
    result.resize(length);
    return result;
}

// The cached ICU id of a locale; the caller holds the cache's lock.
QByteArray lockedLocaleId(FormatterCache &formatters, const QLocale &locale)
{
    auto found = formatters.localeIds.constFind(locale);
    if (found == formatters.localeIds.cend())
        found = formatters.localeIds.insert(locale, resolveLocaleId(locale));
    return *found;
}

// The cached pattern; the caller holds the cache's lock.
QString lockedPattern(FormatterCache &formatters, const QByteArray &localeId, QStringView skeleton)
{
    const QByteArray key = cacheKey(localeId, skeleton);
    auto found = formatters.patterns.constFind(key);
    if (found == formatters.patterns.cend())
        found = formatters.patterns.insert(key, generatePattern(localeId, skeleton));
    return *found;
}

QString format(const QDateTime &instant, QStringView skeleton, const QLocale &locale)
{
    FormatterCache &formatters = cache();
    const QMutexLocker lock(&formatters.mutex);
    const QByteArray localeId = lockedLocaleId(formatters, locale);
    const QByteArray key = cacheKey(localeId, skeleton);
    std::shared_ptr<UDateFormat> &formatter = formatters.formatters[key];
    if (!formatter) {
        const QString pattern = lockedPattern(formatters, localeId, skeleton);
        if (pattern.isEmpty()) {
            formatters.formatters.remove(key);
            return QString();
        }
        // The instant is built in UTC from the wall date and time, so the
        // formatter reads it in UTC as well.
        static constexpr char16_t utc[] = u"UTC";
        UErrorCode status = U_ZERO_ERROR;
        UDateFormat *opened = udat_open(UDAT_PATTERN, UDAT_PATTERN, localeId.constData(), utc, -1,
            uchars(pattern), int32_t(pattern.size()), &status);
        if (U_FAILURE(status)) {
            udat_close(opened);
            formatters.formatters.remove(key);
            return QString();
        }
        formatter.reset(opened, DateFormatCloser());
    }

    const UDate when = UDate(instant.toMSecsSinceEpoch());
    QString result(64, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = udat_format(formatter.get(), when, reinterpret_cast<UChar *>(result.data()),
        int32_t(result.size()), nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        result.resize(length);
        length = udat_format(formatter.get(), when, reinterpret_cast<UChar *>(result.data()),
            int32_t(result.size()), nullptr, &status);
    }
    if (U_FAILURE(status))
        return QString();
    result.resize(length);
    return result;
}

} // namespace

QByteArray icuLocaleId(const QLocale &locale)
{
    FormatterCache &formatters = cache();
    const QMutexLocker lock(&formatters.mutex);
    return lockedLocaleId(formatters, locale);
}

QString pattern(QStringView skeleton, const QLocale &locale)
{
    FormatterCache &formatters = cache();
    const QMutexLocker lock(&formatters.mutex);
    return lockedPattern(formatters, lockedLocaleId(formatters, locale), skeleton);
}

QString formatDate(const QDate &date, QStringView skeleton, const QLocale &locale)
{
    // Noon keeps the day whatever the formatter did with the zone.
    return format(QDateTime(date, QTime(12, 0), QTimeZone::utc()), skeleton, locale);
}

QString formatTime(const QTime &time, const QLocale &locale)
{
    return format(QDateTime(QDate(2000, 1, 1), time, QTimeZone::utc()), u"jm", locale);
}

QString formatTimeWithSeconds(const QTime &time, const QLocale &locale)
{
    return format(QDateTime(QDate(2000, 1, 1), time, QTimeZone::utc()), u"jms", locale);
}

} // namespace kelvo::LocaleDateFormat
