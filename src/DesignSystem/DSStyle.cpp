/*
 * Lays out, hit-tests and paints scroll bars itself and hands most other questions to the base
 * style. Bar geometry has a single source: handle() turns range, page and position into a start
 * and a length, subControlRect() places them in the bar, and both hit testing and painting ask
 * subControlRect(), so the pointer grabs what is drawn. polish() asks for the hover updates that
 * let the painted handle react to the pointer. Two extension icons are wrapped in an engine that
 * turns to the base style only on first use.
 */
#include "DesignSystem/DSStyle.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <algorithm>

namespace kelvo {

namespace {
// Across the bar: the handle at rest, and under the pointer or dragged.
constexpr qreal restingThickness = 6;
// Has to stay within scrollBarExtent: 8 of the 10 px leave 1 px free on each side.
constexpr qreal activeThickness = 8;
// An icon of the style's base style, made when it is first asked for
// anything; until then it is nothing but the request. Once the style is gone
// it is an empty icon; once the widget it was made for is gone, it is the
// style's icon for no widget.
class DeferredStandardIcon final : public QIconEngine
{
public:
    DeferredStandardIcon(const QProxyStyle *style, QStyle::StandardPixmap which, const QWidget *widget)
        : m_style(style)
        , m_which(which)
        , m_widget(widget)
    { }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    // Even this question makes the icon, since only the base style can tell whether there is one.
    bool isNull() override { return icon().isNull(); }
    // Names the kind of engine, so it can answer without making the icon.
    QString key() const override { return QStringLiteral("DeferredStandardIcon"); }
    // The copy takes the state along: one taken after the first use shares the finished icon, one
    // taken before it makes its own later.
    QIconEngine *clone() const override { return new DeferredStandardIcon(*this); }

private:
    DeferredStandardIcon(const DeferredStandardIcon &) = default;

    // Every query and paint above goes through here, so the base style is asked at most once per
    // engine. The null option matches standardIcon(), which defers only requests that carry none.
    const QIcon &icon()
    {
        if (!m_made) {
            if (m_style && m_style->baseStyle())
                m_icon = m_style->baseStyle()->standardIcon(m_which, nullptr, m_widget);
            // Set even when the style is gone, so that the empty icon is the lasting answer.
            m_made = true;
        }
        return m_icon;
    }

    QPointer<const QProxyStyle> m_style;
    QStyle::StandardPixmap m_which;
    QPointer<const QWidget> m_widget;
    QIcon m_icon;
    bool m_made = false;
};

} // namespace

DSStyle::DSStyle()
    : QProxyStyle()
{ }

// With 200 px, a range of 0 to 300 and a page of 100, the handle is 200 * 100 / 400 = 50 px long
// and travels 150 px: position 150 starts it at 75, position 300 at 150, flush with the end.
// `upsideDown` reverses the travel.
DSStyle::Handle DSStyle::handle(int length, int minimum, int maximum, int pageStep, int position, bool upsideDown)
{
    if (length <= 0)
        return {};
    // Widened before subtracting, as the distance between two int limits may not fit an int.
    const qint64 range = qint64(maximum) - minimum;
    // Nothing to scroll: the handle fills the bar, and drawComplexControl() paints none.
    if (range <= 0)
        return { 0, length };
    // The handle stands for the page within the page plus the range.
    const qint64 page = std::max(pageStep, 1);
    // The product needs 64 bits; the quotient is never above `length`, so it fits an int again.
    int handleLength = int(qint64(length) * page / (range + page));
    // std::clamp needs a lower bound no greater than the upper one: a bar of 20 px gets a handle
    // of 20, not 28.
    handleLength = std::clamp(handleLength, std::min(minimumHandleLength, length), length);
    const int start = QStyle::sliderPositionFromValue(minimum, maximum, position, length - handleLength, upsideDown);
    return { start, handleLength };
}

int DSStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return scrollBarExtent;
    case PM_ScrollBarSliderMin:
        // The same minimum handle() applies, so code that asks the style agrees with the layout
        // here.
        return minimumHandleLength;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize DSStyle::sizeFromContents(
    ContentsType type, const QStyleOption *option, const QSize &contentsSize, const QWidget *widget) const
{
    // The base size is only ever widened, and its height is kept: contents 100 px wide make a
    // button of at least 124.
    QSize size = QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    // The desktop style gives a short title room to spare (a least width)
    // and a long one a few pixels.
    if (type == CT_PushButton)
        size.setWidth(std::max(size.width(), contentsSize.width() + 2 * buttonPadding));
    return size;
}

int DSStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const
{
    switch (hint) {
    // A click on the track pages toward it; the handle is dragged. A
    // dialog's "Done" or "Cancel" is a button like every other, without the
    // desktop theme's stock picture (a green arrow, a red cross).
    case SH_ScrollBar_LeftClickAbsolutePosition:
    case SH_ScrollBar_MiddleClickAbsolutePosition:
    case SH_DialogButtonBox_ButtonsHaveIcons:
        // With both absolute-position hints off, QScrollBar pages on a track click instead of
        // jumping the handle there.
        return false;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QRect DSStyle::subControlRect(
    ComplexControl control, const QStyleOptionComplex *option, SubControl subControl, const QWidget *widget) const
{
    // Null for a missing option or one of another type; the base style then answers.
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const QRect track = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? track.width() : track.height();
    // sliderPosition, not sliderValue: without tracking, the value stays behind during a drag
    // while the position follows the pointer.
    const Handle h = handle(length, bar->minimum, bar->maximum, bar->pageStep, bar->sliderPosition, bar->upsideDown);
    // Works in track coordinates from 0 and adds the track's own origin, which need not be 0.
    const auto along = [&](int start, int size) {
        return horizontal ? QRect(track.x() + start, track.y(), size, track.height())
                          : QRect(track.x(), track.y() + start, track.width(), size);
    };
    QRect rect;
    switch (subControl) {
    case SC_ScrollBarGroove:
        rect = track;
        break;
    case SC_ScrollBarSlider:
        rect = along(h.start, h.length);
        break;
    case SC_ScrollBarSubPage:
        rect = along(0, h.start);
        break;
    case SC_ScrollBarAddPage:
        // Whatever the other two parts leave, so the three tile the bar without gap or overlap:
        // 75, 50 and 75 px in the example at handle().
        rect = along(h.start + h.length, length - h.start - h.length);
        break;
    default: // no arrow buttons, no first and last buttons
        return {};
    }
    // Mirrors a horizontal bar in right-to-left layouts. Vertical parts span the full width and
    // stay where they are.
    return visualRect(bar->direction, track, rect);
}

QStyle::SubControl DSStyle::hitTestComplexControl(
    ComplexControl control, const QStyleOptionComplex *option, const QPoint &pos, const QWidget *widget) const
{
    if (control != CC_ScrollBar)
        return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
    // The parts don't overlap, so their order decides nothing. A part of zero length contains no
    // point and is passed over.
    for (const SubControl part : { SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage }) {
        if (subControlRect(control, option, part, widget).contains(pos))
            return part;
    }
    return SC_None;
}

void DSStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (bar->maximum <= bar->minimum)
        return;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    // Both conditions are needed: a press on the track also sinks the bar, but with another active
    // part.
    const bool pressed = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_Sunken);
    // True with the pointer anywhere over the bar, not just on the handle.
    const bool hovered = (bar->state & State_MouseOver) != 0;
    const qreal thickness = pressed || hovered ? activeThickness : restingThickness;
    QRectF handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
    // Centred across the bar, a little in from its ends.
    if (horizontal) {
        // setTop() moves only the top edge and so changes the height; the height must be set after
        // it. In a 10 px bar at rest the handle covers 2 to 8.
        handle.setTop(handle.center().y() - thickness / 2);
        handle.setHeight(thickness);
        // Only the painted shape is shortened; the area that can be grabbed keeps its full length.
        handle.adjust(2, 0, -2, 0);
    } else {
        handle.setLeft(handle.center().x() - thickness / 2);
        handle.setWidth(thickness);
        handle.adjust(0, 2, 0, -2);
    }
    const DSAppearance appearance = widget ? dsAppearance(widget) : DSAppearance::fromPalette(bar->palette);
    // Pressed is tested first, since the pointer is usually over the bar during a drag as well.
    const qreal opacity = pressed ? 0.5 : hovered ? 0.4 : 0.28;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(dsOpacity(DSColor::textPrimary().resolve(appearance), opacity));
    painter->drawRoundedRect(handle, thickness / 2, thickness / 2);
    painter->restore();
}

void DSStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    if (element == PE_FrameFocusRect)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void DSStyle::polish(QWidget *widget)
{
    // The base style goes first, so the attribute set below stands whatever it did to the bar.
    QProxyStyle::polish(widget);
    // The handle grows under the pointer.
    if (auto *bar = qobject_cast<QScrollBar *>(widget))
        bar->setAttribute(Qt::WA_Hover);
}

QIcon DSStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    // Only a request without an option can wait: the option belongs to the caller and may be gone
    // by the time the icon is made. QIcon takes ownership of the engine.
    if ((standardIcon == SP_ToolBarHorizontalExtensionButton || standardIcon == SP_ToolBarVerticalExtensionButton)
        && !option)
        return QIcon(new DeferredStandardIcon(this, standardIcon, widget));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

} // namespace kelvo
