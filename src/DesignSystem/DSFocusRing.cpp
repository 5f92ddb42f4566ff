/*
 * Draws a band round the focused widget through one overlay widget that is moved from window to
 * window. An application-wide event filter and the focus reason settle whether the keyboard is in
 * charge; most changes then only call schedule(), and place() works out shape, clip and colour
 * afresh from the event loop. The overlay keeps just what it last painted, so a control whose
 * shape changes without a move, resize or focus change has to call update(). The state sits in one
 * object behind a global pointer, and until install() the static calls that schedule a placement
 * have no effect.
 */
#include "DesignSystem/DSFocusRing.h"

#include "DesignSystem/DSEnvironment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace kelvo {

namespace {

// Set by install() and cleared by the destructor; the object itself belongs to qApp.
DSFocusRing *g_ring = nullptr;

// Dynamic properties on the focus widget: they go with it, and can be set before install().
constexpr const char *targetProperty = "dsFocusRingTarget";
constexpr const char *radiusProperty = "dsFocusRingRadius";
constexpr const char *suppressedProperty = "dsFocusRingSuppressed";

bool isNavigationKey(int key)
{
    // Qt reports Shift+Tab as Backtab. A key not listed, such as a letter, leaves a hidden ring
    // hidden and only counts as the last input.
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// The part of `widget` that is on screen, in its window's coordinates: its
// rectangle cut by every ancestor's.
QRect visibleArea(const QWidget *widget)
{
    // A window (an alert whose parent is a page of another window) is seen
    // whole, whatever its parent.
    if (widget->isWindow())
        return widget->rect();
    QRect area(widget->mapTo(widget->window(), QPoint()), widget->size());
    // Cuts by each ancestor below the window: a child 40 px high at y 180 in a viewport 200 px
    // high keeps 20 px.
    for (const QWidget *parent = widget->parentWidget(); parent && !parent->isWindow();
         parent = parent->parentWidget())
        area &= QRect(parent->mapTo(parent->window(), QPoint()), parent->size());
    return area;
}

// WCAG relative luminance, and the contrast of two colours.
double luminance(const QColor &color)
{
    // Undoes the sRGB transfer curve, which is linear up to 0.04045 and a power above it.
    const auto channel = [](float value) {
        return value <= 0.04045f ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white 1.
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF())
        + 0.0722 * channel(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    // The order of the colours does not matter. The result runs from 1 for equal luminance to 21
    // for black on white (1.05 / 0.05).
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The accent of the widget's appearance, darkened or lightened as little as
// it takes to contrast 3:1 with the surface it stands on: 4:1 with the
// palette's window colour there, which leaves room for the cards and alerts
// drawn a shade lighter (or darker) than the window.
QColor ringColor(const QWidget *focus)
{
    const QColor accent = dsAccent(focus).color().resolve(dsAppearance(focus));
    // The band lies outside the control, so the parent's palette counts; a window has only its
    // own.
    const QWidget *surface = focus->parentWidget() && !focus->isWindow() ? focus->parentWidget() : focus;
    const QColor behind = surface->palette().color(QPalette::Window);
    // At a luminance of 0.18 black contrasts 4.6:1 (0.23 / 0.05) and white about as much (1.05 /
    // 0.23), so the side chosen can reach 4:1.
    const QColor toward = luminance(behind) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    QColor color = accent;
    // Each try mixes from the accent again, 0.05 further, and the first to reach 4:1 is taken. An
    // accent that already does stays as it is.
    for (int step = 1; step <= 20 && contrast(color, behind) < 4.0; ++step)
        color = dsBlend(accent, toward, step / 20.0);
    return color;
}

} // namespace

// Paints the ring; lies over the whole window and takes no input.
class DSFocusRing::Overlay final : public QWidget
{
public:
    Overlay()
    {
        setObjectName(QStringLiteral("dsFocusRing"));
        // The overlay covers the whole window, so without this it would take the clicks meant for
        // the widgets below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void setRing(std::optional<Geometry> geometry, const QColor &color)
    {
        // The old area is marked while m_geometry still holds it, the new one after the change;
        // without the first, the old band would stay on screen.
        if (m_geometry)
            update(paintedRect(*m_geometry));
        m_geometry = std::move(geometry);
        m_color = color;
        if (m_geometry)
            update(paintedRect(*m_geometry));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_geometry)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(m_geometry->clip);
        // The band between the shape grown by the gap and grown by the width.
        const qreal inner = gap;
        const qreal outer = gap + ringWidth;
        QPainterPath band;
        // The radius grows with the rectangle so that the band keeps its width round the corners:
        // 6 gives 9.5 outside and 7 inside.
        band.addRoundedRect(m_geometry->ring.adjusted(-outer, -outer, outer, outer), m_geometry->radius + outer,
            m_geometry->radius + outer);
        QPainterPath hole;
        hole.addRoundedRect(m_geometry->ring.adjusted(-inner, -inner, inner, inner), m_geometry->radius + inner,
            m_geometry->radius + inner);
        painter.fillPath(band.subtracted(hole), m_color);
    }

private:
    static QRect paintedRect(const Geometry &geometry)
    {
        // 3.5 px of band rounds up to 4, and one more covers the antialiased edge.
        const int grow = int(std::ceil(gap + ringWidth)) + 1;
        return geometry.ring.toAlignedRect().adjusted(-grow, -grow, grow, grow) & geometry.clip;
    }

    std::optional<Geometry> m_geometry;
    QColor m_color;
};

DSFocusRing::DSFocusRing()
    : QObject(qApp)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusChanged(now); });
}

DSFocusRing::~DSFocusRing()
{
    g_ring = nullptr;
    // The overlay is a child of some window, not of this object. Where that window has already
    // deleted it, the QPointer is null and this does nothing.
    delete m_overlay;
}

void DSFocusRing::install()
{
    if (!g_ring)
        g_ring = new DSFocusRing;
}

DSFocusRing *DSFocusRing::instance()
{
    return g_ring;
}

void DSFocusRing::setTarget(QWidget *focusWidget, QWidget *around, qreal radius)
{
    // No placement is asked for here, so set the target before the widget takes the focus.
    focusWidget->setProperty(targetProperty, QVariant::fromValue<QObject *>(around));
    focusWidget->setProperty(radiusProperty, radius);
}

void DSFocusRing::setSuppressed(QWidget *widget, bool suppressed)
{
    widget->setProperty(suppressedProperty, suppressed);
    update(widget);
}

void DSFocusRing::update(const QWidget *widget)
{
    // The ring follows the focus widget alone; a call for another one costs just this comparison.
    if (g_ring && g_ring->m_focus && g_ring->m_focus == widget)
        g_ring->schedule();
}

void DSFocusRing::keyboardMoved()
{
    if (!g_ring)
        return;
    g_ring->m_keyboard = true;
    // Also counts as a key for a focus the program moves next, which the filter judges by this
    // flag.
    g_ring->m_lastInputWasKey = true;
    g_ring->schedule();
}

void DSFocusRing::focusMovedByProgram()
{
    if (!g_ring)
        return;
    // Works both ways: after a mouse press this turns the ring off.
    g_ring->m_keyboard = g_ring->m_lastInputWasKey;
    g_ring->schedule();
}

bool DSFocusRing::isShown() const
{
    return m_keyboard && m_focus && m_focus->isVisible() && !m_focus->property(suppressedProperty).toBool()
        && geometry().has_value();
}

std::optional<QRectF> DSFocusRing::ringRect() const
{
    if (!isShown())
        return std::nullopt;
    const std::optional<Geometry> shown = geometry();
    return shown ? std::optional<QRectF>(shown->ring) : std::nullopt;
}

// Takes the shape from the widget's Shape, its target or its rectangle, in that order, then gives
// up if none of it is within the clip, and last pulls it inward where the band has no room.
std::optional<DSFocusRing::Geometry> DSFocusRing::geometry() const
{
    if (!m_focus)
        return std::nullopt;
    QWidget *window = m_focus->window();
    // A menu and the menu bar show their current item.
    if (qobject_cast<const QMenu *>(m_focus) || qobject_cast<const QMenuBar *>(m_focus))
        return std::nullopt;
    Geometry geometry;
    if (const auto *shape = dynamic_cast<const Shape *>(m_focus.data())) {
        const std::optional<QRectF> rect = shape->focusRingRect();
        if (!rect)
            return std::nullopt;
        geometry.ring = rect->translated(m_focus->mapTo(window, QPoint()));
        geometry.radius = shape->focusRingRadius();
        // A clip of the shape's own replaces the widget's rectangle, so it may reach beyond the
        // widget, but not beyond what the parent shows.
        if (const std::optional<QRect> clip = shape->focusRingClip()) {
            geometry.clip = clip->translated(m_focus->mapTo(window, QPoint()));
            if (const QWidget *parent = m_focus->parentWidget(); parent && !m_focus->isWindow())
                geometry.clip &= visibleArea(parent);
        } else {
            geometry.clip = visibleArea(m_focus);
        }
    } else {
        const QWidget *around = m_focus;
        // A target that is no longer an ancestor is ignored, and its radius with it.
        if (auto *target = qobject_cast<QWidget *>(m_focus->property(targetProperty).value<QObject *>());
            target && target->isAncestorOf(m_focus)) {
            around = target;
            geometry.radius = m_focus->property(radiusProperty).toReal();
        }
        geometry.ring = QRectF(around->mapTo(window, QPoint()), around->size());
        // At most half the shorter side: a control 10 px high gets 5 instead of 6.
        geometry.radius = std::min(geometry.radius, std::min(geometry.ring.width(), geometry.ring.height()) / 2);
        const QWidget *parent = around->parentWidget();
        // The control's own rectangle is left out of the clip, since the band lies outside it.
        geometry.clip = parent && !around->isWindow() ? visibleArea(parent) : window->rect();
    }
    // The 4 px cover the 3.5 px the band reaches out, so a ring goes only when no part of it could
    // be seen.
    if (geometry.clip.isEmpty() || !geometry.clip.intersects(geometry.ring.toAlignedRect().adjusted(-4, -4, 4, 4)))
        return std::nullopt;
    // A control as wide as the area it is shown in (a sidebar row) has no
    // room for the band around it: the band goes just inside its edge.
    const qreal outer = gap + ringWidth;
    // For a row filling a clip 200 px wide, room runs from 3.5 to 196.5: the ring becomes 193 px
    // wide, the band's outer edge meets the clip again, and a radius of 6 drops to 4.25.
    const QRectF room = QRectF(geometry.clip).adjusted(outer, outer, -outer, -outer);
    if (!room.contains(geometry.ring)) {
        const QRectF inside = geometry.ring & room;
        // A shape left with 7 px or less either way keeps its ring, which the clip then cuts.
        if (inside.width() > 2 * outer && inside.height() > 2 * outer) {
            geometry.radius = std::max<qreal>(0, geometry.radius - outer / 2);
            geometry.ring = inside;
        }
    }
    return geometry;
}

void DSFocusRing::focusChanged(QWidget *now)
{
    // The reason the focus came is known only to the widget's focus-in
    // event, which the filter has seen by now.
    m_focus = now;
    // Needed for a null widget too: the placement then clears the band.
    schedule();
}

// Only watches: it returns false throughout, so every event goes on to its receiver.
bool DSFocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Set before the widget handles the key, so that a focus its handler moves counts as moved
        // by a key.
        m_lastInputWasKey = true;
        if (isNavigationKey(static_cast<QKeyEvent *>(event)->key()) && !m_keyboard) {
            m_keyboard = true;
            schedule();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_lastInputWasKey = false;
        if (m_keyboard) {
            m_keyboard = false;
            schedule();
        }
        break;
    // Only the flag changes here; focusChanged() follows and schedules the placement.
    case QEvent::FocusIn:
        if (watched->isWidgetType()) {
            switch (static_cast<QFocusEvent *>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
                m_keyboard = true;
                break;
            case Qt::MouseFocusReason:
                m_keyboard = false;
                break;
            case Qt::OtherFocusReason:
                m_keyboard = m_lastInputWasKey;
                break;
            default: // a window or popup giving it back: as it was
                break;
            }
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        // Any widget of the window counts, as a scrolled or resized ancestor carries the control
        // along. The overlay's own events are left out because place() causes them.
        if (m_keyboard && m_focus && watched != m_overlay && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_focus->window())
            schedule();
        break;
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
        if (watched == m_focus)
            schedule();
        break;
    default:
        break;
    }
    return false;
}

void DSFocusRing::schedule()
{
    // Many events in one turn, as in a relayout, end in a single placement once they are handled.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that a change during place() can schedule another.
        m_scheduled = false;
        place();
    });
}

void DSFocusRing::place()
{
    const bool shown = isShown();
    if (!shown) {
        // The overlay stays in its window without a ring, ready for the next one.
        if (m_overlay)
            m_overlay->setRing(std::nullopt, {});
        return;
    }
    QWidget *window = m_focus->window();
    if (!m_overlay)
        m_overlay = new Overlay;
    // Emptied before the move so that the old shape is not painted in the new window. setParent()
    // also hides the widget, hence the show() below.
    if (m_overlay->parentWidget() != window) {
        m_overlay->setRing(std::nullopt, {});
        m_overlay->setParent(window);
    }
    if (m_overlay->geometry() != window->rect())
        m_overlay->setGeometry(window->rect());
    // Widgets added or raised since the last placement would otherwise cover the ring.
    m_overlay->raise();
    m_overlay->show();
    m_overlay->setRing(geometry(), ringColor(m_focus));
}

} // namespace kelvo
