/*
 * Builds one row widget per entry inside a scroll area and keeps the ticked ids in step with the
 * check boxes. A user's click reaches the box, whose toggled() signal runs toggle(), which edits
 * the set and reports it; setSelectedIDs() goes the other way, from set to boxes, with their
 * signals blocked. m_rows and m_checkBoxes run in parallel, and the lookups by index depend on
 * that. The size methods measure the content and cap it at maximumHeight.
 */
#include "KelvoViews/AI/AIToggleList.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSTextLabel.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvo {

namespace {

// A row's title: one line, cut with an ellipsis when it is wider than the
// row.
class ElidedTitle final : public QWidget
{
public:
    ElidedTitle(QString text, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
    {
        setFont(DSFont::body());
        // Ignored keeps a long title from widening the list: the row hands out what width it has,
        // and the tool tip holds the full text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setToolTip(m_text);
    }

    QSize sizeHint() const override { return { fontMetrics().horizontalAdvance(m_text), fontMetrics().height() }; }
    QSize minimumSizeHint() const override { return { 0, fontMetrics().height() }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(DSColor::textPrimary().resolve(dsAppearance(this)));
        // Cut at paint time against the current width, so the ellipsis follows each resize.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

// One row: the check box, then the title and the detail. A click anywhere on
// the row toggles it, as a click on a check box's own label does.
class ToggleRowView final : public QWidget
{
public:
    ToggleRowView(const AIToggleRow &row, QWidget *parent)
        : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        m_checkBox = new QCheckBox(this);
        // The box carries no text of its own, so a screen reader needs the title from here.
        m_checkBox->setAccessibleName(row.title);
        // Aligned to the top, the box stays beside the title when the detail wraps to several
        // lines.
        layout->addWidget(m_checkBox, 0, Qt::AlignTop);

        auto *label = new QVBoxLayout;
        label->setSpacing(1);
        label->addWidget(new ElidedTitle(row.title, this));
        if (row.detail) {
            auto *detail = new DSTextLabel(*row.detail, DSFont::caption(), DSColor::textSecondary(), this);
            detail->setWordWrap(true);
            label->addWidget(detail);
        }
        layout->addLayout(label, 1);
    }

    QCheckBox *checkBox() const { return m_checkBox; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Releasing outside the row leaves it as it was, so a press can be dragged away. click()
        // goes through the box's own toggled() signal, the same path as a direct click on it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_checkBox->click();
    }
    // A press that is not accepted passes to the parent, and the row would then not get the
    // release that toggles it.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    QCheckBox *m_checkBox = nullptr;
};

} // namespace

AIToggleList::AIToggleList(const QList<AIToggleRow> &rows, QWidget *parent)
    : QScrollArea(parent)
    , m_rows(rows)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const AIToggleRow &row : m_rows) {
        auto *view = new ToggleRowView(row, content);
        // Appended in row order: the box at an index belongs to the row at that index.
        m_checkBoxes.append(view->checkBox());
        connect(view->checkBox(), &QCheckBox::toggled, this, [this, id = row.id](bool on) { toggle(id, on); });
        layout->addWidget(view);
    }
    // Takes the spare height when the list is taller than its rows, which stay packed at the top.
    layout->addStretch(1);
    setWidget(content);
    // setWidget() makes the content fill its background; the list lies on
    // whatever holds it.
    content->setAutoFillBackground(false);

    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

AIToggleList::~AIToggleList() = default;

void AIToggleList::setSelectedIDs(const QSet<QUuid> &ids)
{
    // The set is stored whole, including ids that match no row; the loop only reads it.
    m_selectedIDs = ids;
    for (qsizetype index = 0; index < m_rows.size(); ++index) {
        QCheckBox *box = m_checkBoxes[index];
        const QSignalBlocker blocker(box);
        box->setChecked(m_selectedIDs.contains(m_rows[index].id));
    }
}

void AIToggleList::toggle(const QUuid &id, bool on)
{
    // The set already agrees with the box, so there is nothing to report. This happens when two
    // rows share an id and the second is ticked after the first.
    if (on == m_selectedIDs.contains(id))
        return;
    if (on)
        m_selectedIDs.insert(id);
    else
        m_selectedIDs.remove(id);
    Q_EMIT selectedIDsChanged(m_selectedIDs);
}

// With a repeated id, the first row's box is returned.
QCheckBox *AIToggleList::checkBox(const QUuid &id) const
{
    for (qsizetype index = 0; index < m_rows.size(); ++index) {
        if (m_rows[index].id == id)
            return m_checkBoxes[index];
    }
    return nullptr;
}

int AIToggleList::heightForWidth(int width) const
{
    const int frame = 2 * frameWidth();
    const QWidget *content = widget();
    // Wrapping details make the content's height depend on its width, so the plain size hint
    // serves only when no row wraps. Content of 120 px gives 120 and content of 400 px gives 260,
    // as the list has no frame.
    const int contentHeight = content->hasHeightForWidth() ? content->heightForWidth(width - frame)
                                                           : content->sizeHint().height();
    return std::min(maximumHeight, contentHeight + frame);
}

QSize AIToggleList::sizeHint() const
{
    const QSize content = widget()->sizeHint();
    const int frame = 2 * frameWidth();
    return { content.width() + frame, std::min(maximumHeight, content.height() + frame) };
}

QSize AIToggleList::minimumSizeHint() const
{
    // Width may shrink to nothing because titles are elided and details wrap.
    return { 0, std::min(maximumHeight, widget()->minimumSizeHint().height()) };
}

} // namespace kelvo
