/*
 * Builds grouped forms out of nested Qt layouts: a form's column holds sections, and a section
 * stacks header, box and footer. Every row, whether made by addRow() or passed in whole, ends up
 * in the box's insertRow(), which keeps a list of rows in step with its layout. The box paints the
 * background and the hairlines itself from that list, so rows need no frame of their own.
 */
#include "DesignSystem/DSGroupedForm.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSurface.h"
#include "DesignSystem/DSTextLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <algorithm>

namespace kelvo {

namespace {

constexpr int kRowHeight = 30;
constexpr int kSidePadding = 12;

// The rounded box that holds the rows of one section, a hairline above every
// shown row but the first.
class FormGroupBox final : public QWidget
{
public:
    explicit FormGroupBox(QWidget *parent)
        : QWidget(parent)
        , m_layout(new QVBoxLayout(this))
    {
        m_layout->setContentsMargins(kSidePadding, 4, kSidePadding, 4);
        m_layout->setSpacing(0);
    }

    // Takes the row over as a child of the box. An index out of range is clamped, so one past the
    // end appends.
    void insertRow(int index, QWidget *row)
    {
        row->setParent(this);
        // Raises a low minimum to 30 px and leaves a higher one alone.
        row->setMinimumHeight(qMax(row->minimumHeight(), kRowHeight));
        // A deleted row leaves the layout by itself but stays here as a null. Without this, an
        // index into the list would no longer match the layout's.
        m_rows.removeAll(nullptr);
        index = std::clamp(index, 0, int(m_rows.size()));
        m_layout->insertWidget(index, row);
        m_rows.insert(index, row);
    }

    QList<QWidget *> rows() const
    {
        QList<QWidget *> rows;
        for (const QPointer<QWidget> &row : m_rows) {
            if (row)
                rows.append(row);
        }
        return rows;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const DSAppearance appearance = dsAppearance(this);
        dsPaintRoundedSurface(&painter, QRectF(rect()), DSRadius::control,
            DSColor::cardBackground().resolve(appearance), DSColor::cardBorder().resolve(appearance), 1);
        painter.setPen(QPen(DSColor::separator().resolve(appearance), 1));
        bool first = true;
        for (const QWidget *row : rows()) {
            // isHidden() is true just for a row hidden itself, not for one whose form is not shown
            // yet.
            if (row->isHidden())
                continue;
            if (!first) {
                // The half pixel centres the 1 px line on the row's top pixel row, so it stays
                // sharp.
                const qreal y = row->geometry().top() + 0.5;
                painter.drawLine(QPointF(kSidePadding, y), QPointF(width() - kSidePadding, y));
            }
            // Reached by shown rows only: with the first row hidden, the second draws no hairline.
            first = false;
        }
    }

private:
    QVBoxLayout *m_layout = nullptr; // owned by the box
    QList<QPointer<QWidget>> m_rows; // children; a deleted row leaves a null
};

} // namespace

DSFormSection::DSFormSection(const QString &header, const QString &footer, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // An empty text makes no label at all, so the layout adds no spacing for it.
    if (!header.isEmpty()) {
        m_header = DSGroupedForm::makeCaption(header, this);
        // Replaces the regular weight that makeCaption() gives.
        m_header->setFont(DSFont::system(11, QFont::DemiBold));
        layout->addWidget(m_header);
    }
    m_box = new FormGroupBox(this);
    layout->addWidget(m_box);
    if (!footer.isEmpty()) {
        m_footer = DSGroupedForm::makeCaption(footer, this);
        layout->addWidget(m_footer);
    }
}

QLabel *DSFormSection::addRow(const QString &label, QWidget *control)
{
    auto *content = new QHBoxLayout;
    content->addWidget(control, 0, Qt::AlignVCenter);
    QWidget *row = DSGroupedForm::addRow(this, label, content);
    // Relies on DSGroupedForm::addRow() putting the label first in the row's layout; the cast is
    // unchecked, so change both together.
    auto *title = static_cast<QLabel *>(row->layout()->itemAt(0)->widget());
    // A mnemonic in the label (an & before a letter) then moves the focus to the control.
    title->setBuddy(control);
    return title;
}

void DSFormSection::addWidget(QWidget *widget)
{
    // rows() leaves deleted rows out, so its size is the end of the list once insertRow() has
    // dropped the nulls.
    insertWidget(int(rows().size()), widget);
}

void DSFormSection::insertWidget(int index, QWidget *widget)
{
    // m_box is set once, in the constructor, to a FormGroupBox. That class is local to this file,
    // so the header knows it as a QWidget.
    static_cast<FormGroupBox *>(m_box)->insertRow(index, widget);
}

QList<QWidget *> DSFormSection::rows() const
{
    return static_cast<FormGroupBox *>(m_box)->rows();
}

namespace DSGroupedForm {

QVBoxLayout *makeLayout(QWidget *form)
{
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(20, 14, 20, 20);
    layout->setSpacing(16);
    return layout;
}

DSFormSection *addSection(QVBoxLayout *layout, const QString &header, const QString &footer, QWidget *form)
{
    auto *section = new DSFormSection(header, footer, form);
    layout->addWidget(section);
    return section;
}

QWidget *addRow(DSFormSection *section, const QString &label, QLayout *content)
{
    auto *row = new QWidget(section->box());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto *title = new QLabel(label, row);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    // Takes up the spare width, which pushes the content to the trailing edge.
    layout->addStretch(1);
    layout->addLayout(content);
    section->addWidget(row);
    return row;
}

QLabel *makeCaption(const QString &text, QWidget *parent)
{
    // Small text: the secondary grade keeps 4.5:1 on the form's page, which
    // the muted one of placeholders does not.
    auto *label = new DSTextLabel(text, DSFont::system(11), DSColor::textSecondary(), parent);
    label->setWordWrap(true);
    // The same side padding as the box's rows, so that captions line up with their labels.
    label->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    return label;
}

void clearBase(QWidget *field)
{
    // Changes a copy of the palette, so the field's other colours stay as they were.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
}

void fitTextHeight(QPlainTextEdit *field, int minimumLines, int maximumLines)
{
    const int lineHeight = field->fontMetrics().lineSpacing();
    // A plain text edit's document layout gives its height in lines, not pixels, and counts
    // wrapped ones, so the result depends on the field's present width. `minimumLines` must not
    // exceed `maximumLines`.
    const int lines = std::clamp(
        int(field->document()->documentLayout()->documentSize().height()), minimumLines, maximumLines);
    const QMargins margins = field->contentsMargins();
    // With 8 lines of 16 px, a maximum of 6, a document margin of 4 and contents margins of 1,
    // this gives 96 + 8 + 2 = 106 px.
    field->setFixedHeight(lines * lineHeight + 2 * int(field->document()->documentMargin()) + margins.top()
        + margins.bottom());
}

} // namespace DSGroupedForm

} // namespace kelvo
