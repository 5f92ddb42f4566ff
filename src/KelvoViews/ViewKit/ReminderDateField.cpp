#include "KelvoViews/ViewKit/ReminderDateField.h"

#include "DesignSystem/DSFont.h"

#include <QEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>

namespace kelvo {

ReminderDateField::ReminderDateField(QWidget *parent)
    : QDateTimeEdit(parent)
{
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setCalendarPopup(false);
    setFont(DSFont::caption());
    setDisplayFormat(formatFor(locale()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lineEdit()->installEventFilter(this);
}

ReminderDateField::~ReminderDateField() = default;

QString ReminderDateField::formatFor(const QLocale &locale)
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
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    // Two pixels for the text cursor, as the base field counts them.
    const QSize text(widest + 2, lineEdit()->sizeHint().height());
    const QSize fitted = style()->sizeFromContents(QStyle::CT_SpinBox, &option, text, this);
    return { std::max(fitted.width(), QDateTimeEdit::sizeHint().width()), fitted.height() };
}

bool ReminderDateField::eventFilter(QObject *watched, QEvent *event)
{
    // Once the click has placed the cursor (and the field has taken the
    // part under it as its current section), that part is selected; a drag
    // that selected text keeps its selection.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease) {
        QTimer::singleShot(0, this, [this] {
            if (!lineEdit()->hasSelectedText() && currentSection() != QDateTimeEdit::NoSection)
                setSelectedSection(currentSection());
        });
    }
    return QDateTimeEdit::eventFilter(watched, event);
}

QSize ReminderDateField::minimumSizeHint() const
{
    return sizeHint();
}

} // namespace kelvo
