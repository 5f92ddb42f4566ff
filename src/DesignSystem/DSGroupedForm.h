#pragma once

#include <QLabel>
#include <QList>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace kelvo {

// One section of a form in the grouped style: an optional header, a rounded
// box that holds the section's rows with hairlines between them, an optional
// footer. Hiding the section hides all three. A row is a label at the leading
// edge and its control at the trailing one, or one widget across the box.
class DSFormSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DSFormSection)

public:
    DSFormSection(const QString &header, const QString &footer, QWidget *parent = nullptr);

    // The rounded box; the parent of every row.
    QWidget *box() const { return m_box; }
    // Null when the section was made without one.
    QLabel *header() const { return m_header; }
    QLabel *footer() const { return m_footer; }

    // Adds a row "label … control" and returns the label, the control's buddy.
    QLabel *addRow(const QString &label, QWidget *control);
    // Adds `widget` as a row of its own, as wide as the box.
    void addWidget(QWidget *widget);
    // The same at row `index`.
    void insertWidget(int index, QWidget *widget);
    // The rows, in order; a hidden row takes no room and draws no hairline.
    QList<QWidget *> rows() const;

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
