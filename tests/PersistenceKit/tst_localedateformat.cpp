#include "PersistenceKit/LocaleDateFormat.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QTest>

#include <algorithm>
#include <unicode/udat.h>

using namespace kelvo;

namespace {

// Friday 13 March 2026.
const QDate friday(2026, 3, 13);

// Every name the locale's date formatter may put into a text: months and
// weekdays in every width and context, and the AM/PM markers.
QStringList localeNames(const QLocale &locale)
{
    const QByteArray id = LocaleDateFormat::icuLocaleId(locale);
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat *format = udat_open(UDAT_DEFAULT, UDAT_DEFAULT, id.constData(), u"UTC", -1, nullptr, 0, &status);
    QStringList names;
    if (U_FAILURE(status))
        return names;
    for (const UDateFormatSymbolType type : { UDAT_MONTHS, UDAT_SHORT_MONTHS, UDAT_NARROW_MONTHS,
             UDAT_STANDALONE_MONTHS, UDAT_STANDALONE_SHORT_MONTHS, UDAT_STANDALONE_NARROW_MONTHS, UDAT_WEEKDAYS,
             UDAT_SHORT_WEEKDAYS, UDAT_SHORTER_WEEKDAYS, UDAT_NARROW_WEEKDAYS, UDAT_STANDALONE_WEEKDAYS,
             UDAT_STANDALONE_SHORT_WEEKDAYS, UDAT_STANDALONE_SHORTER_WEEKDAYS, UDAT_STANDALONE_NARROW_WEEKDAYS,
             UDAT_AM_PMS }) {
        const int32_t count = udat_countSymbols(format, type);
        for (int32_t i = 0; i < count; ++i) {
            UChar buffer[128];
            UErrorCode symbolStatus = U_ZERO_ERROR;
            const int32_t length = udat_getSymbols(format, type, i, buffer, 128, &symbolStatus);
            if (U_SUCCESS(symbolStatus) && length > 0)
                names.append(QString::fromUtf16(buffer, length));
        }
    }
    udat_close(format);
    return names;
}

// The day period words the locale gives a time of day ("AM", "上午", "晚上").
QStringList dayPeriods(const QLocale &locale, const QTime &time)
{
    const QByteArray id = LocaleDateFormat::icuLocaleId(locale);
    const UDate when = UDate(QDateTime(QDate(2000, 1, 1), time, QTimeZone::utc()).toMSecsSinceEpoch());
    QStringList words;
    for (const char16_t *field : { u"a", u"aaaa", u"aaaaa", u"b", u"bbbb", u"B", u"BBBB", u"BBBBB" }) {
        UErrorCode status = U_ZERO_ERROR;
        UDateFormat *format = udat_open(UDAT_PATTERN, UDAT_PATTERN, id.constData(), u"UTC", -1, field, -1, &status);
        UChar buffer[128];
        const int32_t length = udat_format(format, when, buffer, 128, nullptr, &status);
        if (U_SUCCESS(status) && length > 0)
            words.append(QString::fromUtf16(buffer, length));
        udat_close(format);
    }
    return words;
}

// The literal texts of an ICU pattern: quoted text ("'de'") and everything
// outside quotes that is no ASCII letter (a field).
QStringList literals(const QString &pattern)
{
    QStringList result;
    static const QRegularExpression literal(u"'([^']*)'|([^'A-Za-z]+)"_qs);
    for (const QRegularExpressionMatch &match : literal.globalMatch(pattern))
        result.append(match.captured(1) + match.captured(2));
    return result;
}

// What is left of a text once the given words are taken out, longest first.
QString withoutWords(QString text, QStringList words)
{
    std::sort(words.begin(), words.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &word : std::as_const(words)) {
        if (!word.isEmpty())
            text.replace(word, u" "_qs);
    }
    return text;
}

// A fault of a derived label: a space or punctuation mark doubled (with or
// without blanks between), or blanks at either end.
bool hasDoubledPunctuation(const QString &text)
{
    static const QRegularExpression doubled(u"(\\s\\s|([\\p{P}])\\s*\\2)"_qs);
    return doubled.match(text).hasMatch() || text != text.trimmed();
}

} // namespace

class TestLocaleDateFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namedLocales_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("dayAndMonth");
        QTest::addColumn<QString>("weekdayDayAndMonth");
        QTest::addColumn<QString>("morning");
        QTest::addColumn<QString>("evening");
        QTest::newRow("en_US") << "en_US" << "Mar 13" << "Fri, Mar 13" << u"9:30\u202FAM"_qs << u"9:30\u202FPM"_qs;
        QTest::newRow("de_DE") << "de_DE" << "13. März" << "Fr., 13. März" << "09:30" << "21:30";
        QTest::newRow("lv_LV") << "lv_LV" << "13. marts" << "piektd., 13. marts" << "09:30" << "21:30";
        QTest::newRow("eu_ES") << "eu_ES" << "mar. 13(a)" << "mar. 13(a), or." << "09:30" << "21:30";
        QTest::newRow("mn_MN") << "mn_MN" << "3-р сарын 13" << "3-р сарын 13. Ба" << "09:30" << "21:30";
        QTest::newRow("zh_TW") << "zh_TW" << u"3月13日"_qs << u"3月13日 週五"_qs << u"上午9:30"_qs << u"下午9:30"_qs;
        // ICU has no Azerbaijani in the Arabic script: the usual Latin one.
        QTest::newRow("az_IR") << "az_IR" << "13 mar" << "13 mar, C." << "09:30" << "21:30";
        // ICU has no dates in Inuktitut: English rather than its root data.
        QTest::newRow("iu_CA") << "iu_CA" << "Mar 13" << "Fri, Mar 13" << u"9:30\u202FAM"_qs << u"9:30\u202FPM"_qs;
        QTest::newRow("ja_JP") << "ja_JP" << u"3月13日"_qs << u"3月13日(金)"_qs << "9:30" << "21:30";
    }

    void namedLocales()
    {
        QFETCH(QString, locale);
        QFETCH(QString, dayAndMonth);
        QFETCH(QString, weekdayDayAndMonth);
        QFETCH(QString, morning);
        QFETCH(QString, evening);
        const QLocale qlocale(locale);
        QCOMPARE(LocaleDateFormat::formatDate(friday, u"MMMd", qlocale), dayAndMonth);
        QCOMPARE(LocaleDateFormat::formatDate(friday, u"MMMEd", qlocale), weekdayDayAndMonth);
        QCOMPARE(LocaleDateFormat::formatTime(QTime(9, 30), qlocale), morning);
        QCOMPARE(LocaleDateFormat::formatTime(QTime(21, 30), qlocale), evening);
    }

    // Every locale Qt knows: each label holds its fields, the locale's names
    // and the pattern's own words, and nothing else that is a letter (no
    // pattern letter left unformatted), with no doubled punctuation and no
    // placeholder month ("M03") of a locale ICU knows only in part.
    void everyLocale()
    {
        const QList<QLocale> locales
            = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        QVERIFY(locales.size() > 300);
        for (const QLocale &locale : locales) {
            const QStringList names = localeNames(locale);
            const auto check = [&](QStringView skeleton, const QString &label, const QStringList &words) {
                const QString context = locale.name() + u' ' + skeleton + u": \"" + label + u'"';
                QVERIFY2(!label.isEmpty(), qPrintable(context));
                static const QRegularExpression placeholderMonth(u"\\bM\\d\\d\\b"_qs);
                QVERIFY2(!placeholderMonth.match(label).hasMatch(), qPrintable(context));
                QVERIFY2(!hasDoubledPunctuation(label), qPrintable(context));
                const QString pattern = LocaleDateFormat::pattern(skeleton, locale);
                const QString rest = withoutWords(label, words + literals(pattern));
                QVERIFY2(std::none_of(rest.cbegin(), rest.cend(), [](QChar c) { return c.isLetter(); }),
                    qPrintable(context + u" leaves \"" + rest + u'"'));
            };
            for (int month = 1; month <= 12; ++month) {
                const QDate date(2026, month, month + 10);
                check(u"MMMd", LocaleDateFormat::formatDate(date, u"MMMd", locale), names);
                check(u"MMMEd", LocaleDateFormat::formatDate(date, u"MMMEd", locale), names);
            }
            for (const QTime time : { QTime(0, 5), QTime(9, 30), QTime(12, 0), QTime(21, 45) })
                check(u"jm", LocaleDateFormat::formatTime(time, locale), names + dayPeriods(locale, time));
            if (QTest::currentTestFailed())
                return;
        }
    }
};

QTEST_GUILESS_MAIN(TestLocaleDateFormat)
#include "tst_localedateformat.moc"
