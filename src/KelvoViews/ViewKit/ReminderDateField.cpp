#include "KelvoViews/ViewKit/ReminderDateField.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSTextLabel.h"

#include <QEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QTimer>

#include <functional>

namespace kelvo {

namespace {

// A date-time format with each run of one field letter ("yy", "MMM", "h")
// replaced by what `map` makes of it; quoted literal text stays as it is.
QString mapFields(const QString &format, const std::function<QString(QStringView)> &map)
{
    QString mapped;
    const QStringView text(format);
    for (qsizetype at = 0; at < text.size();) {
        const QChar letter = text.at(at);
        qsizetype end = at + 1;
        if (letter == u'\'') {
            // Up to the closing quote; "''" is a quote of its own.
            const qsizetype closing = format.indexOf(u'\'', end);
            end = closing < 0 ? text.size() : closing + 1;
            mapped += text.mid(at, end - at);
        } else {
            while (end < text.size() && text.at(end) == letter)
                ++end;
            const QStringView run = text.mid(at, end - at);
            if (letter.isLetter())
                mapped += map(run);
            else
                mapped += run;
        }
        at = end;
    }
    return mapped;
}

// The locale's short date and time without seconds, its year as the locale
// writes it.
QString localeFormat(const QLocale &locale)
{
    // The seconds go with the separator before them ("HH:mm:ss" → "HH:mm"),
    // and so do fractions of a second. Quoted literal text stays.
    static const QRegularExpression seconds(QStringLiteral("('[^']*')|[^A-Za-z']?s+(?:[.,]z+)?|[.,]?z+"));
    QString time = locale.timeFormat(QLocale::ShortFormat);
    QString trimmed;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = seconds.globalMatch(time); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        trimmed += QStringView(time).mid(from, match.capturedStart() - from);
        if (match.capturedLength(1) > 0)
            trimmed += match.captured(1);
        from = match.capturedEnd();
    }
    trimmed += QStringView(time).mid(from);
    return locale.dateFormat(QLocale::ShortFormat) + u' ' + trimmed.trimmed();
}

QString withFourDigitYear(const QString &format)
{
    return mapFields(format, [](QStringView run) { return run == u"yy" ? QStringLiteral("yyyy") : run.toString(); });
}

// The same format reading a day, month or hour of one digit as well as of
// two ("5/1/2027 9:05" for "dd/MM/yyyy HH:mm"): the reader wants the
// leading zero where the format writes one.
QString withOptionalZeros(const QString &format)
{
    return mapFields(format, [](QStringView run) {
        const bool padded = run == u"dd" || run == u"MM" || run == u"HH" || run == u"hh";
        return padded ? run.left(1).toString() : run.toString();
    });
}

// The date and time a whole typed text stands for, read with the format the
// field shows or the locale's own short format; invalid when it reads as
// neither. A two-digit year falls in the hundred years around the
// reference's year; the result keeps the reference's time spec and has no
// seconds.
QDateTime readTyped(const QString &text, const QLocale &locale, const QString &shown, const QDateTime &reference)
{
    const QString typed = text.simplified();
    if (typed.isEmpty())
        return {};
    QStringList formats;
    for (const QString &format : { shown, localeFormat(locale) }) {
        for (const QString &variant : { format, withOptionalZeros(format) }) {
            if (!formats.contains(variant))
                formats.append(variant);
        }
    }
    for (const QString &format : std::as_const(formats)) {
        const QDateTime read = locale.toDateTime(typed, format);
        if (!read.isValid())
            continue;
        QDate date = read.date();
        if (withFourDigitYear(format) != format) {
            // The reader puts "26" in 1926.
            const int from = reference.date().year() - 50;
            const int year = from + ((date.year() - from) % 100 + 100) % 100;
            date = QDate(year, date.month(), date.day());
            if (!date.isValid())
                continue;
        }
        QDateTime result = reference;
        result.setDate(date);
        result.setTime(QTime(read.time().hour(), read.time().minute()));
        return result;
    }
    return {};
}

} // namespace

ReminderDateField::ReminderDateField(QWidget *parent)
    : QDateTimeEdit(parent)
{
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setCalendarPopup(false);
    setFont(DSFont::caption());
    setDisplayFormat(formatFor(locale()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lineEdit()->installEventFilter(this);
    // A new value (a part typed in place, a step, the host's) ends the
    // notice about an earlier text.
    // (Return announces the value again unchanged: that ends nothing.)
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &value) {
        if (value != m_noticeValue)
            clearNotice();
    });
}

ReminderDateField::~ReminderDateField() = default;

QString ReminderDateField::formatFor(const QLocale &locale)
{
    // A two-digit year section takes the first two digits of a year typed
    // whole and hands the rest to the hours.
    return withFourDigitYear(localeFormat(locale));
}

void ReminderDateField::clearNotice()
{
    setNotice(QString());
}

void ReminderDateField::setNotice(const QString &notice)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged(m_notice);
}

DSTextLabel *ReminderDateField::makeNoticeLabel(QWidget *parent)
{
    auto *label = new DSTextLabel(m_notice, DSFont::caption(), DSColor::destructiveText(), parent);
    label->setWordWrap(true);
    label->setVisible(!m_notice.isEmpty());
    connect(this, &ReminderDateField::noticeChanged, label, [label](const QString &notice) {
        label->setText(notice);
        label->setVisible(!notice.isEmpty());
    });
    return label;
}

QSize ReminderDateField::sizeHint() const
{
    // The widest text of the format: every month's name, a morning and an
    // evening hour (the 12-hour clock's day periods differ in width).
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        for (const QTime time : { QTime(10, 58), QTime(23, 58) }) {
            const QString text = locale().toString(QDateTime(QDate(2000, month, 28), time), displayFormat());
            widest = std::max(widest, metrics.horizontalAdvance(text + u' '));
        }
    }
    // Two pixels for the text cursor, as the base field counts them.
    const QSize text(widest + 2, lineEdit()->sizeHint().height());
    QSize fitted;
    if (calendarPopup()) {
        // Room for the calendar's arrow, as the base field makes it.
        QStyleOptionComboBox option;
        option.initFrom(this);
        option.editable = true;
        fitted = style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this);
    } else {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        fitted = style()->sizeFromContents(QStyle::CT_SpinBox, &option, text, this);
    }
    return { std::max(fitted.width(), QDateTimeEdit::sizeHint().width()), fitted.height() };
}

QSize ReminderDateField::minimumSizeHint() const
{
    return sizeHint();
}

QValidator::State ReminderDateField::validate(QString &input, int &pos) const
{
    // While the user types a whole date, any text may be on its way to one.
    if (m_typing)
        return QValidator::Intermediate;
    return QDateTimeEdit::validate(input, pos);
}

bool ReminderDateField::eventFilter(QObject *watched, QEvent *event)
{
    // Once the click has placed the cursor (and the field has taken the
    // part under it as its current section), that part is selected; a drag
    // that selected text keeps its selection, and so does a text being
    // typed whole.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease) {
        QTimer::singleShot(0, this, [this] {
            if (!m_typing && !lineEdit()->hasSelectedText() && currentSection() != QDateTimeEdit::NoSection)
                setSelectedSection(currentSection());
        });
    }
    return QDateTimeEdit::eventFilter(watched, event);
}

bool ReminderDateField::event(QEvent *event)
{
    // Return and Escape end the typing here before any shortcut of the
    // window takes them.
    if (m_typing && event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QDateTimeEdit::event(event);
}

void ReminderDateField::changeEvent(QEvent *event)
{
    QDateTimeEdit::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) {
        cancelTyping();
        setDisplayFormat(formatFor(locale()));
        updateGeometry();
    }
}

bool ReminderDateField::startsTyping(const QKeyEvent &event) const
{
    const QLineEdit *edit = lineEdit();
    if (edit->text().isEmpty() || edit->selectedText().size() != edit->text().size())
        return false;
    if (event.matches(QKeySequence::Paste) || event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete)
        return true;
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return !(event.modifiers() & commands) && !event.text().isEmpty() && event.text().at(0).isPrint();
}

void ReminderDateField::keyPressEvent(QKeyEvent *event)
{
    if (!m_typing && startsTyping(*event))
        beginTyping();
    if (!m_typing) {
        QDateTimeEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Read what was typed, then confirm or step as the field does.
        commitTyped();
        QDateTimeEdit::keyPressEvent(event);
        break;
    case Qt::Key_Escape:
        cancelTyping();
        event->accept();
        break;
    default:
        // Any other key edits the text as in a plain text field.
        static_cast<QObject *>(lineEdit())->event(event);
        break;
    }
}

void ReminderDateField::focusOutEvent(QFocusEvent *event)
{
    commitTyped();
    QDateTimeEdit::focusOutEvent(event);
}

void ReminderDateField::wheelEvent(QWheelEvent *event)
{
    commitTyped();
    QDateTimeEdit::wheelEvent(event);
}

bool ReminderDateField::focusNextPrevChild(bool next)
{
    // Tab steps through the parts of the date; after a whole typed date it
    // leaves the field (from the last part, or the first going back).
    if (m_typing) {
        commitTyped();
        setCurrentSectionIndex(next ? sectionCount() - 1 : 0);
    }
    return QDateTimeEdit::focusNextPrevChild(next);
}

void ReminderDateField::hideEvent(QHideEvent *event)
{
    QDateTimeEdit::hideEvent(event);
    // Hidden with its row (the reminder cleared, another task shown).
    if (!event->spontaneous())
        clearNotice();
}

void ReminderDateField::beginTyping()
{
    // The base field reads its text section by section at every change and
    // every move of the cursor; with the line edit's signals held back it
    // leaves the text to the user until it is read whole.
    m_typing = true;
    lineEdit()->blockSignals(true);
    clearNotice();
}

void ReminderDateField::commitTyped()
{
    if (!m_typing)
        return;
    const QString typed = lineEdit()->text().simplified();
    const QDateTime read = readTyped(typed, locale(), displayFormat(), dateTime());
    const bool fits = read.isValid() && read >= minimumDateTime() && read <= maximumDateTime();
    cancelTyping();
    if (fits) {
        setDateTime(read);
    } else if (!typed.isEmpty()) {
        // After the value is back, so that showing it does not end the
        // notice; the form is shown with that value.
        const QFontMetrics metrics(font());
        m_noticeValue = dateTime();
        setNotice(tr("“%1” was not read as a date and time. Type it in this form: %2")
                      .arg(metrics.elidedText(typed, Qt::ElideRight, metrics.averageCharWidth() * 32),
                          locale().toString(dateTime(), displayFormat())));
    }
}

void ReminderDateField::cancelTyping()
{
    if (!m_typing)
        return;
    m_typing = false;
    lineEdit()->blockSignals(false);
    // The text shows the value again (the field writes it only when it
    // differs from the text).
    setDateTime(dateTime());
}

} // namespace kelvo
