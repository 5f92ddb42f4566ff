/*
 * Shows a sync status as a symbol and a word, and opens a popover with the longer detail when
 * clicked. setStatus() is the one way in for a new status: it turns the status into a
 * SyncStatusPresentation, and the painting, the size hint, the tool tip and the popover all read
 * that stored result. A popover that is already open is refilled in place, so it follows the
 * status while the user reads it.
 */
#include "KelvoViews/Sidebar/SyncStatusIndicator.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbol.h"
#include "KelvoViews/ViewKit/PopoverFrame.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvo {

namespace {

constexpr qreal statusIconSize = 14;
constexpr qreal spacing = 9;
constexpr int detailWidth = 260;

QFont wordFont()
{
    return DSFont::system(13, QFont::Medium);
}

// A palette in which the design system's tokens take their dark values.
QPalette darkPalette(QPalette palette)
{
    const DSAppearance dark(DSAppearance::Scheme::Dark);
    // These four roles are replaced with fixed dark colours; the rest stay as in the palette
    // passed in.
    palette.setColor(QPalette::Window, DSColor::secondaryBackground().resolve(dark));
    palette.setColor(QPalette::WindowText, DSColor::textPrimary().resolve(dark));
    palette.setColor(QPalette::Text, DSColor::textPrimary().resolve(dark));
    palette.setColor(QPalette::Base, DSColor::secondaryBackground().resolve(dark));
    return palette;
}

// The popover's content: the word with the status symbol before it (red for
// an error), and the detail below, wrapped and selectable; 260 px wide, dark.
class SyncStatusDetail final : public QWidget
{
public:
    SyncStatusDetail()
        : m_message(new QLabel(this))
    {
        setPalette(darkPalette(palette()));
        setFixedWidth(detailWidth);
        auto *layout = new QVBoxLayout(this);
        // The title is painted, not laid out, so the top margin keeps its band free: with a title
        // 16 px high the label starts at 14 + 16 + 8 = 38. paintEvent() uses the same 14 and
        // titleHeight(); change them together.
        layout->setContentsMargins(14, 14 + titleHeight() + 8, 14, 14);
        // Plain text keeps characters such as < in a detail from being read as markup.
        m_message->setTextFormat(Qt::PlainText);
        m_message->setWordWrap(true);
        m_message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_message->setFont(DSFont::system(11));
        QPalette colors = m_message->palette();
        colors.setColor(QPalette::WindowText, DSColor::textSecondary().resolve(DSAppearance(DSAppearance::Scheme::Dark)));
        m_message->setPalette(colors);
        layout->addWidget(m_message);
    }

    void setPresentation(const SyncStatusPresentation &shown)
    {
        m_shown = shown;
        m_message->setText(shown.detail);
        setAccessibleName(shown.word);
        // The width is fixed, so a longer or shorter detail changes only the height.
        adjustSize();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DSAppearance dark(DSAppearance::Scheme::Dark);
        QPainter painter(this);
        const QColor color = m_shown.isError ? QColor(0xff, 0x45, 0x3a) : DSColor::textPrimary().resolve(dark);
        const qreal box = DSSymbol::boxSize(13);
        const qreal top = 14;
        DSSymbol::paint(&painter, QRectF(14, top + (titleHeight() - box) / 2, box, box), m_shown.icon, 13, color);
        painter.setFont(titleFont());
        painter.setPen(color);
        // The width taken off leaves 14 px free on the right: the text ends at 260 - 14 = 246
        // whatever the size of the symbol's box.
        painter.drawText(QRectF(14 + box + 6, top, width() - 28 - box - 6, titleHeight()),
            Qt::AlignVCenter | Qt::AlignLeft, m_shown.word);
    }

private:
    static QFont titleFont() { return DSFont::system(13, QFont::DemiBold); }
    // Rounded up, since the layout margin takes whole pixels and the title must not be cut.
    static int titleHeight() { return int(std::ceil(QFontMetricsF(titleFont()).height())); }

    QLabel *m_message; // child
    SyncStatusPresentation m_shown;
};

} // namespace

// The initializer of m_shown reads m_status, so m_status has to be declared before it.
SyncStatusIndicator::SyncStatusIndicator(const QString &localOnlyLabel, QWidget *parent)
    : QAbstractButton(parent)
    , m_localOnlyLabel(localOnlyLabel)
    , m_shown(SyncStatusPresentation::of(m_status, localOnlyLabel))
{
    // A click leaves the keyboard focus where it is.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleDescription(SyncStatusPresentation::accessibilityHint());
    setStatus(m_status);
    connect(this, &QAbstractButton::clicked, this, &SyncStatusIndicator::showDetail);
}

void SyncStatusIndicator::setStatus(const SyncMonitor::Status &status)
{
    m_status = status;
    m_shown = SyncStatusPresentation::of(status, m_localOnlyLabel);
    setToolTip(m_shown.detail);
    setAccessibleName(m_shown.word);
    // The word's width is part of the size hint, so a new word needs a new layout as well as a
    // repaint.
    updateGeometry();
    update();
    fillDetail();
}

QSize SyncStatusIndicator::sizeHint() const
{
    const QFontMetricsF metrics(wordFont());
    const qreal box = DSSymbol::boxSize(statusIconSize);
    // Must match the offsets in paintEvent(): a box of 18 and a word 50.3 wide give 18 + 9 + 50.3
    // = 77.3, rounded up to 78 so that the word fits.
    return { int(std::ceil(box + spacing + metrics.horizontalAdvance(m_shown.word))),
        int(std::ceil(std::max(box, metrics.height()))) };
}

void SyncStatusIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor color = palette().color(QPalette::WindowText);
    const qreal box = DSSymbol::boxSize(statusIconSize);
    DSSymbol::paint(&painter, QRectF(0, (height() - box) / 2, box, box), m_shown.icon, statusIconSize, color);
    painter.setFont(wordFont());
    painter.setPen(color);
    painter.drawText(QRectF(box + spacing, 0, width() - box - spacing, height()), Qt::AlignVCenter | Qt::AlignLeft,
        m_shown.word);
}

PopoverFrame *SyncStatusIndicator::detailPopover() const
{
    return m_popover;
}

void SyncStatusIndicator::showDetail()
{
    // A click while the popover exists makes no second one.
    if (m_popover)
        return;
    auto *detail = new SyncStatusDetail;
    m_detail = detail;
    // Needs m_detail set; filling before the frame is made gives it content that already has its
    // text and height.
    fillDetail();
    m_popover = new PopoverFrame(detail, this);
    m_popover->setPalette(darkPalette(m_popover->palette()));
    m_popover->popup();
}

void SyncStatusIndicator::fillDetail()
{
    // Does nothing until showDetail() has made the content, as when the constructor calls
    // setStatus(). The cast relies on showDetail() storing a SyncStatusDetail here.
    if (m_detail)
        static_cast<SyncStatusDetail *>(m_detail.data())->setPresentation(m_shown);
}

} // namespace kelvo
