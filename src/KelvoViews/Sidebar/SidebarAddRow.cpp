/*
 * Paints the plus and the label itself and leaves the extras to child buttons, which take their
 * own left clicks, so those never reach the row's mouse handlers. New content rebuilds the buttons
 * if needed, and they are placed again after a rebuild and at each resize. Painting derives the
 * room for the label from the same widths that place the buttons, so the two calculations must
 * change together. Activation, extras and context menu requests leave as signals; the row performs
 * no action itself.
 */
#include "KelvoViews/Sidebar/SidebarAddRow.h"

#include "DesignSystem/DSAccessible.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSMetrics.h"
#include "DesignSystem/DSSymbol.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace kelvo {

namespace {

// Colours here are resolved for the dark scheme whatever the window's appearance is.
const DSAppearance dark(DSAppearance::Scheme::Dark);
constexpr int extraSide = 26;
constexpr int trailingInset = 4;
constexpr qreal leadingInset = 10;
constexpr qreal verticalInset = 7;
constexpr qreal plusFrame = 17;
constexpr qreal spacing = 9;

// One icon button on the right of the row, always in the secondary colour.
class ExtraButton final : public QAbstractButton
{
public:
    ExtraButton(const SidebarAddExtra &extra, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(extra.icon)
    {
        setToolTip(extra.help);
        setAccessibleName(extra.help);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        DSSymbol::paint(&painter, QRectF(rect()), m_icon, 12, DSColor::sidebarTextSecondary().resolve(dark));
    }

private:
    QString m_icon;
};

} // namespace

SidebarAddRow::SidebarAddRow(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    DSAccessible::expose(this, QAccessible::Button);
}

void SidebarAddRow::setContent(const QString &label, const QList<SidebarAddExtra> &extras)
{
    m_label = label;
    setAccessibleName(label);
    // The sizes are compared first because std::equal reads as many elements from m_extras as
    // extras has.
    const bool same = extras.size() == m_extras.size()
        && std::equal(extras.begin(), extras.end(), m_extras.begin(), [](const auto &a, const auto &b) {
               return a.icon == b.icon && a.help == b.help;
           });
    if (!same) {
        qDeleteAll(m_extraButtons);
        m_extraButtons.clear();
        m_extras = extras;
        for (qsizetype index = 0; index < extras.size(); ++index) {
            auto *button = new ExtraButton(extras[index], this);
            // The captured index stays valid because any change to the extras replaces all the
            // buttons and their connections.
            connect(button, &QAbstractButton::clicked, this, [this, index] { Q_EMIT extraActivated(index); });
            // Qt does not show a child by itself when it is added to a parent that is already
            // visible.
            button->show();
            m_extraButtons.append(button);
        }
        layoutExtras();
    }
    update();
}

QSize SidebarAddRow::sizeHint() const
{
    return { int(DSSpacing::sidebarWidth), lineHeight() };
}

int SidebarAddRow::lineHeight()
{
    const qreal text = QFontMetricsF(DSFont::rowLabel()).height();
    const qreal symbol = DSSymbol::boxSize(14);
    // Rounded up so that a fractional font height is not clipped: a tallest part of 17.2 gives
    // 31.2, hence 32.
    return int(std::ceil(std::max(text, symbol) + 2 * verticalInset));
}

bool SidebarAddRow::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
        m_hovering = event->type() == QEvent::HoverEnter;
        update();
    }
    return QWidget::event(event);
}

void SidebarAddRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovering) {
        QColor field = DSColor::sidebarField().resolve(dark);
        // Scales the colour's own alpha instead of replacing it, so a translucent field colour
        // becomes fainter still.
        field.setAlphaF(field.alphaF() * 0.55f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(field);
        painter.drawRoundedRect(QRectF(rect()), DSRadius::row, DSRadius::row);
    }
    const QColor color = (m_hovering ? DSColor::sidebarText() : DSColor::sidebarTextSecondary()).resolve(dark);
    const qreal mid = height() / 2.0;
    const qreal box = DSSymbol::boxSize(14);
    DSSymbol::paint(&painter, QRectF(leadingInset + (plusFrame - box) / 2, mid - box / 2, box, box),
        QStringLiteral("plus"), 14, color);
    const qreal textX = leadingInset + plusFrame + spacing;
    const qreal extrasWidth = qreal(m_extraButtons.size()) * extraSide + trailingInset;
    // The text starts at 10 + 17 + 9 = 36. In a row 240 wide with two extras, 240 - 56 - 4 - 36
    // leaves 144, so the label ends at 180, 4 before the first button. In a very narrow row the
    // width stops at 0 instead of going negative.
    const qreal available = std::max(0.0, width() - extrasWidth - 4 - textX);
    painter.setFont(DSFont::rowLabel());
    painter.setPen(color);
    const QFontMetricsF metrics(painter.font());
    painter.drawText(QRectF(textX, 0, available, height()), Qt::AlignVCenter | Qt::AlignLeft,
        metrics.elidedText(m_label, Qt::ElideRight, available));
}

void SidebarAddRow::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button while the left one is held clears the flag, which cancels the click.
    m_pressed = event->button() == Qt::LeftButton;
}

void SidebarAddRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The row still gets the release when the pointer has left it, so dragging out before letting
    // go cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        Q_EMIT activated();
}

void SidebarAddRow::contextMenuEvent(QContextMenuEvent *event)
{
    Q_EMIT menuRequested(event->globalPos());
}

void SidebarAddRow::resizeEvent(QResizeEvent *)
{
    layoutExtras();
}

void SidebarAddRow::layoutExtras()
{
    // The buttons are packed against the trailing edge: two in a row 240 wide start at 184 and
    // 210, and end 4 before the edge.
    int x = width() - trailingInset - int(m_extraButtons.size()) * extraSide;
    for (QWidget *button : std::as_const(m_extraButtons)) {
        button->setGeometry(x, (height() - extraSide) / 2, extraSide, extraSide);
        x += extraSide;
    }
}

} // namespace kelvo
