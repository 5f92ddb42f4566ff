#include "KelvoViews/ViewKit/ReminderDateField.h"
#include "DesignSystem/DSTextLabel.h"
#include "PersistenceKit/Calendar.h"
#include "PersistenceKit/LocaleDateFormat.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace kelvo;

namespace {

enum class Entry { typed, pasted };
enum class Confirm { returnKey, tabKey, leave, escape };

const QLocale american(QLocale::English, QLocale::UnitedStates);
const QLocale british(QLocale::English, QLocale::UnitedKingdom);
const QLocale german(QLocale::German, QLocale::Germany);

// The value every case starts from: a morning, so that an afternoon typed
// over it shows whether the day period was read.
const QDateTime start(QDate(2026, 3, 4), QTime(8, 0));

// A window with the field and a second field to leave to, the field's text
// selected whole (Ctrl+A) as a user does before typing over it.
struct Form
{
    QWidget window;
    ReminderDateField *field = new ReminderDateField(&window);
    QLineEdit *next = new QLineEdit(&window);

    explicit Form(const QLocale &locale)
    {
        auto *row = new QHBoxLayout(&window);
        row->addWidget(field);
        row->addWidget(next);
        field->setLocale(locale);
        field->setDateTime(start);
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
    }
    QLineEdit *edit() const { return field->findChild<QLineEdit *>(); }
    bool selectWhole()
    {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        return !edit()->text().isEmpty() && edit()->selectedText() == edit()->text();
    }
    void enter(const QString &text, Entry entry)
    {
        if (entry == Entry::typed) {
            QTest::keyClicks(field, text);
        } else {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        }
    }
    void confirm(Confirm how)
    {
        switch (how) {
        case Confirm::returnKey:
            QTest::keyClick(field, Qt::Key_Return);
            break;
        case Confirm::tabKey:
            QTest::keyClick(field, Qt::Key_Tab);
            break;
        case Confirm::leave:
            next->setFocus(Qt::MouseFocusReason);
            break;
        case Confirm::escape:
            QTest::keyClick(field, Qt::Key_Escape);
            break;
        }
    }
};

QList<QDateTime> announced(const QSignalSpy &changes)
{
    QList<QDateTime> values;
    for (const QList<QVariant> &change : changes)
        values.append(change.at(0).toDateTime());
    return values;
}

} // namespace

Q_DECLARE_METATYPE(Entry)
Q_DECLARE_METATYPE(Confirm)

// The reminder field: a date and time typed (or pasted) over its whole text
// is read as typed when the user confirms it, in the formats the field shows
// and the locale writes.
class TestReminderDateField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(QGuiApplication::clipboard()); }

    // In a session of the C locale ("C.UTF-8", as the tests run), the field
    // writes the time on the clock the task rows use, and the date in the
    // order the detail panel's "Created …" line does: one locale's forms
    // everywhere, as the program sets them up when it starts.
    void cLocaleSessionWritesAsTheListsDo()
    {
        if (QLocale::system().language() != QLocale::C)
            QSKIP("The session's locale is not C");
        const QLocale before;
        const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
        QLocale::setDefault(Calendar::userLocale());
        const Calendar calendar = Calendar::current();

        QWidget window;
        auto *field = new ReminderDateField(&window);
        const QDateTime when(QDate(2026, 12, 16), QTime(9, 28));
        field->setDateTime(when);
        window.show();
        // The space before "AM" may be a narrow or a non-breaking one.
        const auto spaced = [](QString text) {
            return text.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
        };
        const QString shown = spaced(field->findChild<QLineEdit *>()->text());
        const QString time = spaced(LocaleDateFormat::formatTime(when.time(), calendar.locale()));
        QVERIFY2(shown.contains(time), qPrintable(shown + u" against "_qs + time));
        // Month before day, as in "Dec 16, 2026".
        const QString created = LocaleDateFormat::formatDate(when.date(), u"yMMMd", calendar.locale());
        QVERIFY(created.indexOf(u"Dec"_qs) < created.indexOf(u"16"_qs));
        QVERIFY2(shown.indexOf(u"12"_qs) < shown.indexOf(u"16"_qs), qPrintable(shown));
        // The week the lists count ("This Week", the week board) starts on
        // the day the date pickers' month grids start their rows.
        const QCalendarWidget picker;
        QCOMPARE(calendar.firstDayOfWeek(), picker.firstDayOfWeek());
        // What the workspace writes with the calendar's own locale agrees.
        QVERIFY(spaced(calendar.locale().toString(when.time(), QLocale::ShortFormat)).contains(time));
    }

    void typedWholeIsReadAsTyped_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<Confirm>("confirm");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime afternoon(QDate(2026, 12, 15), QTime(13, 9));
        const QDateTime morning(QDate(2027, 1, 5), QTime(9, 41));
        QTest::newRow("American, afternoon")
            << american << u"12/15/2026 1:09 PM"_qs << Entry::typed << Confirm::returnKey << afternoon;
        QTest::newRow("American, morning, Tab")
            << american << u"1/5/2027 9:41 AM"_qs << Entry::typed << Confirm::tabKey << morning;
        QTest::newRow("American, the locale's two-digit year")
            << american << u"12/15/26 1:09 PM"_qs << Entry::typed << Confirm::returnKey << afternoon;
        QTest::newRow("American, small letters, leaving the field")
            << american << u"12/15/2026 1:09 pm"_qs << Entry::typed << Confirm::leave << afternoon;
        QTest::newRow("American, midnight")
            << american << u"1/5/2027 12:05 AM"_qs << Entry::typed << Confirm::returnKey
            << QDateTime(QDate(2027, 1, 5), QTime(0, 5));
        QTest::newRow("American, noon")
            << american << u"1/5/2027 12:05 PM"_qs << Entry::typed << Confirm::returnKey
            << QDateTime(QDate(2027, 1, 5), QTime(12, 5));
        QTest::newRow("American, pasted")
            << american << u"12/15/2026 1:09 PM"_qs << Entry::pasted << Confirm::returnKey << afternoon;
        QTest::newRow("British, afternoon")
            << british << u"15/12/2026 13:09"_qs << Entry::typed << Confirm::returnKey << afternoon;
        QTest::newRow("British, morning without leading zeros")
            << british << u"5/1/2027 9:41"_qs << Entry::typed << Confirm::leave << morning;
        QTest::newRow("British, pasted")
            << british << u"05/01/2027 09:41"_qs << Entry::pasted << Confirm::tabKey << morning;
        QTest::newRow("German, afternoon")
            << german << u"15.12.2026 13:09"_qs << Entry::typed << Confirm::returnKey << afternoon;
        QTest::newRow("German, the locale's two-digit year")
            << german << u"15.12.26 13:09"_qs << Entry::typed << Confirm::tabKey << afternoon;
        QTest::newRow("German, morning")
            << german << u"05.01.2027 09:41"_qs << Entry::typed << Confirm::returnKey << morning;
    }
    void typedWholeIsReadAsTyped()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(Entry, entry);
        QFETCH(Confirm, confirm);
        QFETCH(QDateTime, expected);
        Form form(locale);
        QSignalSpy changes(form.field, &QDateTimeEdit::dateTimeChanged);
        QVERIFY(form.selectWhole());

        form.enter(text, entry);
        // Nothing is taken halfway: the text stays as typed until confirmed.
        QCOMPARE(form.edit()->text(), text);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(form.field->dateTime(), start);

        form.confirm(confirm);
        QCOMPARE(form.field->dateTime(), expected);
        // Return announces the value once more, as it does after editing a
        // part; no other time is announced on the way.
        QVERIFY(!changes.isEmpty());
        QCOMPARE(announced(changes), QList<QDateTime>(changes.size(), expected));
        // The field shows the value in its own format, a four-digit year.
        QCOMPARE(form.edit()->text(), locale.toString(expected, form.field->displayFormat()));
        QVERIFY2(form.edit()->text().contains(QString::number(expected.date().year())), qPrintable(form.edit()->text()));
    }

    // A text that reads as no date, and Escape, bring the previous value
    // back; no other time is taken silently: under the field the user reads
    // what was typed, that it was not read, and the form the field reads.
    // Escape says nothing.
    void unreadableTextKeepsValue_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Confirm>("confirm");
        QTest::newRow("words") << american << u"tomorrow"_qs << Confirm::returnKey;
        QTest::newRow("a 24-hour time in American English")
            << american << u"12/21/2026 15:45"_qs << Confirm::returnKey;
        QTest::newRow("a thirteenth month") << american << u"13/15/2026 1:09 PM"_qs << Confirm::returnKey;
        QTest::newRow("a date without its time") << american << u"12/15/2026"_qs << Confirm::leave;
        QTest::newRow("the 25th hour") << german << u"15.12.2026 25:09"_qs << Confirm::tabKey;
        QTest::newRow("a two-digit year where the locale has none") << british << u"15/12/26 13:09"_qs
                                                                    << Confirm::returnKey;
        QTest::newRow("a whole date, then Escape") << german << u"15.12.2026 13:09"_qs << Confirm::escape;
    }
    void unreadableTextKeepsValue()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(Confirm, confirm);
        Form form(locale);
        QLabel *notice = form.field->makeNoticeLabel(&form.window);
        form.window.layout()->addWidget(notice);
        QVERIFY(notice->isHidden());
        const QString shown = form.edit()->text();
        QSignalSpy changes(form.field, &QDateTimeEdit::dateTimeChanged);
        QVERIFY(form.selectWhole());
        form.enter(text, Entry::typed);
        QCOMPARE(form.edit()->text(), text);
        form.confirm(confirm);
        QCOMPARE(form.field->dateTime(), start);
        QCOMPARE(announced(changes), QList<QDateTime>(changes.size(), start));
        QCOMPARE(form.edit()->text(), shown);
        if (confirm == Confirm::escape) {
            QVERIFY(notice->isHidden());
            return;
        }
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->text(),
            u"\u201C"_qs + text + u"\u201D was not read as a date and time. Type it in this form: "_qs
                + shown);

        // Typing again ends it, and so does a value read.
        form.field->setFocus();
        QVERIFY(form.selectWhole());
        QTest::keyClick(form.field, Qt::Key_1);
        QVERIFY(notice->isHidden());
        form.confirm(Confirm::returnKey);
        QVERIFY(notice->isVisible());
        form.field->setDateTime(start.addDays(1));
        QVERIFY(notice->isHidden());
    }

    // Typing into one part replaces that part and is taken at once, before
    // and after a whole date was typed.
    void partsTypedInPlace()
    {
        Form form(german);
        QSignalSpy changes(form.field, &QDateTimeEdit::dateTimeChanged);
        form.field->setSelectedSection(QDateTimeEdit::MinuteSection);
        QTest::keyClicks(form.field, u"30"_qs);
        QCOMPARE(form.field->dateTime(), QDateTime(start.date(), QTime(8, 30)));
        QCOMPARE(changes.last().at(0).toDateTime(), form.field->dateTime());

        QVERIFY(form.selectWhole());
        form.enter(u"15.12.2026 13:09"_qs, Entry::typed);
        form.confirm(Confirm::returnKey);
        QCOMPARE(form.field->dateTime(), QDateTime(QDate(2026, 12, 15), QTime(13, 9)));

        form.field->setSelectedSection(QDateTimeEdit::HourSection);
        QTest::keyClicks(form.field, u"17"_qs);
        QCOMPARE(form.field->dateTime(), QDateTime(QDate(2026, 12, 15), QTime(17, 9)));
        QCOMPARE(changes.last().at(0).toDateTime(), form.field->dateTime());
    }
};

QTEST_MAIN(TestReminderDateField)
#include "tst_reminderdatefield.moc"
