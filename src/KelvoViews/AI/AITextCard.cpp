/*
 * Lays out a label inside a scroll area by hand and paints the rounded box behind both. Sizes rest
 * on fullHeight(), the label's wrapped height plus the inset: heightForWidth() caps it for the
 * parent layout, and updateScrollBarPolicy() compares it with the real height to allow or forbid
 * the bar. resizeEvent() places the scroll area, so that both follow whatever size the card is
 * given.
 */
#include "KelvoViews/AI/AITextCard.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSTextLabel.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kelvo {

AITextCard::AITextCard(DSTextLabel *label, Height kind, int height, Scrolling scrolling, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_kind(kind)
    , m_height(height)
    , m_scrolling(scrolling)
{
    // No layout of its own: a widget's layout would answer for its height
    // in the sheet, and the scroll area has no height for a width.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, which is what makes the label wrap to the card.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QWidget *content = label;
    if (scrolling == Scrolling::wholeCard) {
        // The inset scrolls with the text.
        content = new QWidget;
        auto *inner = new QVBoxLayout(content);
        inner->setContentsMargins(inset, inset, inset, inset);
        inner->addWidget(label);
        inner->addStretch(1);
    } else {
        // Minimum makes the label's size hint its lowest height, so a short viewport scrolls the
        // text instead of squeezing it.
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }
    m_scroll->setWidget(content);
    // setWidget() makes the content fill its background; the card shows through.
    content->setAutoFillBackground(false);
    // The text may change while the card shows: the scroll range follows it.
    connect(
        m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &AITextCard::updateScrollBarPolicy);
    if (kind == Height::fixed) {
        setFixedHeight(height);
    } else {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
}

int AITextCard::fullHeight(int width) const
{
    // A 220 px card wraps the text in 200 px; if that takes 60 px, the result is 80. The lower
    // bound of 1 covers cards narrower than the two insets.
    return m_label->heightForWidth(std::max(1, width - 2 * inset)) + 2 * inset;
}

int AITextCard::heightForWidth(int width) const
{
    // With a limit of 150, text needing 80 px gives 80 and text needing 400 gives 150.
    return m_kind == Height::fixed ? m_height : std::min(m_height, fullHeight(width));
}

QSize AITextCard::sizeHint() const
{
    return { 200, heightForWidth(200) };
}

QSize AITextCard::minimumSizeHint() const
{
    if (m_kind == Height::fixed)
        return { 0, m_height };
    // An atMost card may shrink to a single line of text between its insets.
    return { 0, 2 * inset + m_label->fontMetrics().height() };
}

void AITextCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(
        m_scrolling == Scrolling::wholeCard ? rect() : rect().adjusted(inset, inset, -inset, -inset));
    updateScrollBarPolicy();
}

void AITextCard::updateScrollBarPolicy()
{
    // Measured as if no bar took any width, so the answer does not depend on whether one shows
    // now.
    const Qt::ScrollBarPolicy policy
        = fullHeight(width()) <= height() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    // Setting a policy lays the scroll area out again, which can change the bar's range and lead
    // back here; the comparison ends that round.
    if (m_scroll->verticalScrollBarPolicy() != policy)
        m_scroll->setVerticalScrollBarPolicy(policy);
}

void AITextCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dsOpacity(DSColor::cardBackground().resolve(dsAppearance(this)), 0.6));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace kelvo
