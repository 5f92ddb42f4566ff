/*
 * Shows one conversation turn as a word-wrapped label inside a painted bubble; m_user, set once
 * from the turn's role, picks the text format, the corner shape and the colours. Size is worked
 * out in two steps: sizeHint measures the unwrapped text in a scratch document, then
 * heightForWidth asks the label how tall it gets at that width. Both add the layout's margins, 24
 * across and 16 down in total, so these numbers have to change together. The fill is resolved on
 * each paint, while the text colours are held in the label's palette.
 */
#include "KelvoViews/AI/AIAssistantBubble.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "KelvoState/AI/InlineMarkdown.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QVBoxLayout>

namespace kelvo {

namespace {

// Runs clockwise from the end of the top left corner. Each arc is a quarter of a circle in a
// square twice the radius wide, and the -90 sweep is clockwise in Qt. With right 100, bottom 50
// and a bottom right radius of 4, the edge stops at y 46, the arc's square starts at (92, 42), and
// the arc ends at (96, 50).
QPainterPath roundedPath(const QRectF &rect, qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft)
{
    QPainterPath path;
    path.moveTo(rect.left() + topLeft, rect.top());
    path.lineTo(rect.right() - topRight, rect.top());
    path.arcTo(rect.right() - 2 * topRight, rect.top(), 2 * topRight, 2 * topRight, 90, -90);
    path.lineTo(rect.right(), rect.bottom() - bottomRight);
    path.arcTo(rect.right() - 2 * bottomRight, rect.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight, 0, -90);
    path.lineTo(rect.left() + bottomLeft, rect.bottom());
    path.arcTo(rect.left(), rect.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft, 270, -90);
    path.lineTo(rect.left(), rect.top() + topLeft);
    path.arcTo(rect.left(), rect.top(), 2 * topLeft, 2 * topLeft, 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

AIAssistantBubble::AIAssistantBubble(const AIController::AssistantTurn &turn, QWidget *parent)
    : QWidget(parent)
    , m_user(turn.role == AIController::AssistantTurn::Role::user)
{
    m_label = new QLabel(this);
    m_label->setFont(DSFont::body());
    m_label->setWordWrap(true);
    if (m_user) {
        // The user's own words, exactly as sent.
        m_label->setTextFormat(Qt::PlainText);
        m_label->setText(turn.text);
        m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    } else {
        // Our own markup around escaped text: nothing the model wrote is
        // read as HTML, and only http(s) links open, on a click.
        m_label->setTextFormat(Qt::RichText);
        m_label->setText(InlineMarkdown::toHtml(InlineMarkdown::parse(turn.text)));
        m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
        // Off, so that a click emits linkActivated and passes the check below instead of opening
        // the link directly.
        m_label->setOpenExternalLinks(false);
        QObject::connect(m_label, &QLabel::linkActivated, m_label, [](const QString &link) {
            const QUrl url(link, QUrl::StrictMode);
            if (InlineMarkdown::isOpenableLink(url))
                QDesktopServices::openUrl(url);
        });
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(m_label);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyColors();
}

QSize AIAssistantBubble::sizeHint() const
{
    QTextDocument document;
    document.setDefaultFont(m_label->font());
    document.setDocumentMargin(0);
    if (m_user)
        document.setPlainText(m_label->text());
    else
        document.setHtml(m_label->text());
    // 24 for the side margins and 2 to spare: an ideal width of 100.3 gives 101 + 26 = 127, which
    // leaves the label 103.
    const int width = int(std::ceil(document.idealWidth())) + 24 + 2;
    return { width, heightForWidth(width) };
}

QSize AIAssistantBubble::minimumSizeHint() const
{
    // A short text keeps its own width as the minimum; a longer one may be squeezed to 80 and
    // wraps.
    return { std::min(sizeHint().width(), 80), 16 };
}

int AIAssistantBubble::heightForWidth(int width) const
{
    return m_label->heightForWidth(width - 24) + 16;
}

void AIAssistantBubble::paintEvent(QPaintEvent *)
{
    const DSAppearance appearance = dsAppearance(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 0.5 pen, so the outline stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    if (m_user) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(dsAccent(this).color().resolve(appearance));
        painter.drawPath(roundedPath(box, 14, 14, 4, 14));
    } else {
        painter.setPen(QPen(DSColor::separator().resolve(appearance), 0.5));
        painter.setBrush(dsOpacity(DSColor::cardBackground().resolve(appearance), 0.6));
        painter.drawPath(roundedPath(box, 4, 14, 14, 14));
    }
}

void AIAssistantBubble::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

bool AIAssistantBubble::event(QEvent *event)
{
    // The user's text colour comes from the accent, so it is looked up again when the accent
    // changes.
    if (event->type() == dsAccentChangeEvent())
        applyColors();
    return QWidget::event(event);
}

void AIAssistantBubble::applyColors()
{
    const DSAppearance appearance = dsAppearance(this);
    const QColor text
        = m_user ? dsAccent(this).onAccent().resolve(appearance) : DSColor::textPrimary().resolve(appearance);
    QPalette colors = m_label->palette();
    if (colors.color(QPalette::WindowText) == text && colors.isBrushSet(QPalette::Active, QPalette::WindowText))
        return;
    colors.setColor(QPalette::WindowText, text);
    colors.setColor(QPalette::Text, text);
    colors.setColor(QPalette::Link, m_user ? text : dsAccent(this).textAccent().resolve(appearance));
    m_label->setPalette(colors);
}

} // namespace kelvo
