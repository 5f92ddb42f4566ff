/*
 * Builds a settings page as a column of captioned cards, each a section that stacks rows and
 * paints its own background and separators. SettingsForm::addSection() places the header, card and
 * footer ahead of a closing stretch and returns the card, which the caller fills through addRow(),
 * addWidget() or insertWidget(). A section tracks its rows through weak pointers next to the
 * layout, so a row deleted elsewhere drops out by itself. Painting uses that list to find where
 * the separators go.
 */
#include "KelvoFeatures/Settings/Views/SettingsForm.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSurface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvo {

namespace {
constexpr int kRowHeight = 30;
constexpr int kSidePadding = 12;
} // namespace

SettingsFormSection::SettingsFormSection(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    // The captions use the same side padding, so headers and footers line up with the row labels.
    // Zero spacing makes rows touch, which puts each separator right on their border.
    m_layout->setContentsMargins(kSidePadding, 4, kSidePadding, 4);
    m_layout->setSpacing(0);
}

QLabel *SettingsFormSection::addRow(const QString &label, QWidget *control)
{
    auto *row = new QWidget(this);
    row->setMinimumHeight(kRowHeight);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto *title = new QLabel(label, row);
    // As the label's buddy, the control gets the focus when a mnemonic in the label is pressed.
    title->setBuddy(control);
    control->setParent(row);
    layout->addWidget(title, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    addWidget(row);
    return title;
}

void SettingsFormSection::addWidget(QWidget *widget)
{
    // Deleted rows leave null pointers behind; they are removed first so that the size is the
    // index just after the last living row.
    m_rows.removeAll(nullptr);
    insertWidget(int(m_rows.size()), widget);
}

void SettingsFormSection::insertWidget(int index, QWidget *widget)
{
    widget->setParent(this);
    // Raises low rows to the common height and leaves a larger minimum as it is.
    widget->setMinimumHeight(qMax(widget->minimumHeight(), kRowHeight));
    m_rows.removeAll(nullptr);
    // The index counts living rows. The layout drops deleted widgets by itself, so once the nulls
    // are gone the same index fits both lists.
    m_layout->insertWidget(index, widget);
    m_rows.insert(index, widget);
}

QList<QWidget *> SettingsFormSection::rows() const
{
    QList<QWidget *> rows;
    for (const QPointer<QWidget> &row : m_rows) {
        if (row)
            rows.append(row);
    }
    return rows;
}

void SettingsFormSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const DSAppearance appearance = dsAppearance(this);
    dsPaintRoundedSurface(&painter, QRectF(rect()), DSRadius::control, DSColor::cardBackground().resolve(appearance),
        DSColor::cardBorder().resolve(appearance), 1);
    // A hairline above every shown row but the first.
    painter.setPen(QPen(DSColor::separator().resolve(appearance), 1));
    bool first = true;
    for (const QWidget *row : rows()) {
        // isHidden() tells whether the row itself was hidden, regardless of whether its window is
        // on screen. Skipping such rows before `first` changes keeps a line from appearing above
        // the first shown row.
        if (row->isHidden())
            continue;
        if (!first) {
            // The half pixel centres the line on a pixel row: a row starting at 34 gets its line
            // at 34.5, which fills pixel row 34 without blurring into the next.
            const qreal y = row->geometry().top() + 0.5;
            painter.drawLine(QPointF(kSidePadding, y), QPointF(width() - kSidePadding, y));
        }
        first = false;
    }
}

SettingsForm::SettingsForm(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(20, 14, 20, 20);
    m_layout->setSpacing(6);
    // Takes up the spare height, so the sections stay together at the top.
    m_layout->addStretch(1);
}

SettingsFormSection *SettingsForm::addSection(const QString &header, const QString &footer)
{
    // Everything goes before the closing stretch.
    int at = m_layout->count() - 1;
    // In an empty form only the stretch exists, so `at` is 0 and no gap is added. After a first
    // section with header and footer the count is 4: the gap goes in at 3 and the next header at
    // 4.
    if (at > 0)
        m_layout->insertSpacing(at++, 10);
    if (!header.isEmpty()) {
        QLabel *label = makeCaption(header, this);
        label->setFont(DSFont::system(11, QFont::DemiBold));
        m_layout->insertWidget(at++, label);
    }
    auto *section = new SettingsFormSection(this);
    m_layout->insertWidget(at++, section);
    if (!footer.isEmpty())
        m_layout->insertWidget(at++, makeCaption(footer, this));
    return section;
}

QLabel *SettingsForm::makeCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(DSFont::system(11));
    label->setWordWrap(true);
    // Using a palette role instead of a fixed colour lets the muted text follow palette changes.
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    return label;
}

void SettingsForm::clearBase(QWidget *field)
{
    QPalette palette = field->palette();
    // Fields such as line edits fill their background with Base; making it transparent lets the
    // card show through. The palette is copied first, so the other colours stay as they are.
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
}

} // namespace kelvo
