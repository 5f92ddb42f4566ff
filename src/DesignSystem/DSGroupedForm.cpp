#include "DesignSystem/DSGroupedForm.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSurface.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>

namespace kelvo {

namespace {

// The rounded box that holds the rows of one section.
class FormGroupBox final : public QWidget
{
public:
    explicit FormGroupBox(QWidget *parent)
        : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const DSAppearance appearance = DSAppearance::fromPalette(palette());
        dsPaintRoundedSurface(&painter, QRectF(rect()), DSRadius::control,
            DSColor::cardBackground().resolve(appearance), DSColor::cardBorder().resolve(appearance), 1);
    }
};

} // namespace

DSFormSection::DSFormSection(const QString &header, const QString &footer, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (!header.isEmpty()) {
        m_header = DSGroupedForm::makeCaption(header, this);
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

QVBoxLayout *DSFormSection::rows() const
{
    return static_cast<QVBoxLayout *>(m_box->layout());
}

namespace DSGroupedForm {

QVBoxLayout *makeLayout(QWidget *form)
{
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(20, 20, 20, 20);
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
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    auto *title = new QLabel(label, row);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addLayout(content);
    section->rows()->addWidget(row);
    return row;
}

QLabel *makeCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(DSFont::system(11));
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setContentsMargins(12, 0, 12, 0);
    return label;
}

void clearBase(QWidget *field)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
}

void fitTextHeight(QPlainTextEdit *field, int minimumLines, int maximumLines)
{
    const int lineHeight = field->fontMetrics().lineSpacing();
    const int lines = std::clamp(
        int(field->document()->documentLayout()->documentSize().height()), minimumLines, maximumLines);
    const QMargins margins = field->contentsMargins();
    field->setFixedHeight(lines * lineHeight + 2 * int(field->document()->documentMargin()) + margins.top()
        + margins.bottom());
}

} // namespace DSGroupedForm

} // namespace kelvo
