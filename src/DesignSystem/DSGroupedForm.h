#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace kelvo {

// One section of a form in the grouped style: an optional header, a rounded
// box that holds the section's rows, an optional footer. Hiding the section
// hides all three.
class DSFormSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DSFormSection)

public:
    DSFormSection(const QString &header, const QString &footer, QWidget *parent = nullptr);

    // The rows go into the box's vertical layout.
    QWidget *box() const { return m_box; }
    QVBoxLayout *rows() const;
    // Null when the section was made without one.
    QLabel *header() const { return m_header; }
    QLabel *footer() const { return m_footer; }

private:
    QLabel *m_header = nullptr; // child, or null
    QWidget *m_box = nullptr; // child
    QLabel *m_footer = nullptr; // child, or null
};

// The helpers of grouped forms (the settings panes).
namespace DSGroupedForm {

// Lays `form` out as a grouped form: a column with the form's margins.
QVBoxLayout *makeLayout(QWidget *form);
// Adds a section at the end of the form's column.
DSFormSection *addSection(QVBoxLayout *layout, const QString &header, const QString &footer, QWidget *form);
// Adds a row to `section`: `label` at the leading edge, `content` at the
// trailing one. Returns the row, to show or hide it as a whole.
QWidget *addRow(DSFormSection *section, const QString &label, QLayout *content);
// A header or footer text: small, wrapped, in the secondary colour.
QLabel *makeCaption(const QString &text, QWidget *parent);
// A field drawn straight on the section's box, without a base of its own.
void clearBase(QWidget *field);
// Gives a growing text field the height of its text, from `minimumLines` to
// `maximumLines` lines; beyond that it scrolls. Call it on every change.
void fitTextHeight(QPlainTextEdit *field, int minimumLines, int maximumLines);

} // namespace DSGroupedForm

} // namespace kelvo
