#pragma once

#include <QDateTimeEdit>
#include <QLocale>

namespace kelvo {

class DSTextLabel;

// A reminder's date and time as a compact text field: the locale's short
// date with a four-digit year, then its hours and minutes (a reminder has no
// seconds), typed in place, with no stepper and no calendar. A click selects
// the part under it (the hours, the minutes, the day…), so that what the
// user types replaces that part rather than mixing with its digits. The
// field asks for the width of the widest text its format makes, so nothing
// scrolls out of sight while the user types. The format follows the
// field's locale; a host that turns the calendar popup on gets room for its
// arrow.
//
// Typing over the whole text (or pasting over it) writes a date and time in
// one go: the field then takes the text as it comes and reads it when the
// user confirms (Return, Tab, leaving the field), with the format it shows
// or the locale's own short format (a two-digit year where that has one).
// Until then dateTimeChanged() stays quiet; a text that reads as no date
// brings the previous value back, and Escape does the same. The field then
// says so (notice()): what was typed, that it was not read as a date and
// time, and the form the field reads, shown with its value. A host shows the
// notice under the field (makeNoticeLabel()); it goes when the user types
// again, when the value changes (a part typed in place, a value set) and
// when the field is hidden.
class ReminderDateField final : public QDateTimeEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReminderDateField)

public:
    explicit ReminderDateField(QWidget *parent = nullptr);
    ~ReminderDateField() override;

    // The locale's short date and time formats without seconds (or
    // anything finer), in Qt's format syntax, with a four-digit year:
    // "d MMM yyyy HH:mm" in the C locale, "M/d/yyyy h:mm AP" in American
    // English.
    static QString formatFor(const QLocale &locale);

    // What the field has to say about the last text typed whole; empty
    // while it has nothing to say.
    const QString &notice() const { return m_notice; }
    void clearNotice();
    // A label that shows the field's notice, in the caption font and the
    // destructive text colour, wrapping, hidden while there is none.
    DSTextLabel *makeNoticeLabel(QWidget *parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QValidator::State validate(QString &input, int &pos) const override;

Q_SIGNALS:
    void noticeChanged(const QString &notice);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool startsTyping(const QKeyEvent &event) const;
    void beginTyping();
    // Reads the typed text and ends the typing. A text that reads as no
    // date brings the previous value back.
    void commitTyped();
    void cancelTyping();
    void setNotice(const QString &notice);

    // True while the user types a whole date and time: the text is the
    // user's, not the sections'.
    bool m_typing = false;
    QString m_notice;
    // The value shown when the notice came.
    QDateTime m_noticeValue;
};

} // namespace kelvo
