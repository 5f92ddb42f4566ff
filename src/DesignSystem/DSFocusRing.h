#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <optional>

class QWidget;

namespace kelvo {

// The design system's focus ring: a rounded band in the accent colour of the
// widget's appearance (light or dark) drawn around the control that has the
// keyboard focus, for the whole application, while the focus came by the
// keyboard. A click hides it until a key moves the focus again. Where the
// accent is too faint against the surface the control stands on (4:1 with
// the palette's window colour there, for cards drawn a shade off it), the
// band is darkened (or, on a dark surface, lightened) until it contrasts
// 3:1 with what surrounds it. It lies outside the
// control, a pixel away, so that it also shows round a control filled in
// the accent (an alert's default button).
//
// "By the keyboard": the focus came by Tab or Backtab or a shortcut, or by
// the program just after a key press (Return opening a panel puts the
// keyboard into its title), or a navigation key (an arrow, Home, End, Page
// Up or Down, Tab) was pressed since. A mouse press ends it; a window
// taking the focus back leaves it as it was.
//
// The ring is painted by one transparent overlay on the focused widget's
// window, above everything in it, clipped to where the widget is visible
// (its parent's visible area). Controls name their shape through the
// functions below; by default the ring follows the widget's rectangle with a
// 6 px radius. The style draws no focus frame of its own. Menus and the menu
// bar get no ring: they show their current item.
//
// install() once for the application (later calls do nothing). Main thread
// only.
class DSFocusRing final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DSFocusRing)

public:
    // A control that shows only a part of itself as focused (a list's
    // current row) answers where, in its own coordinates; nullopt draws no
    // ring. Its ring is clipped to focusRingClip() (its own rectangle unless
    // it says otherwise; the parent's visible area cuts it too).
    class Shape
    {
    public:
        virtual ~Shape() = default;
        virtual std::optional<QRectF> focusRingRect() const = 0;
        virtual qreal focusRingRadius() const { return defaultRadius; }
        virtual std::optional<QRect> focusRingClip() const { return std::nullopt; }

    protected:
        Shape() = default;
        Shape(const Shape &) = default;
        Shape &operator=(const Shape &) = default;
    };

    static void install();
    // The installed ring; null before install().
    static DSFocusRing *instance();

    // The ring of `focusWidget` is drawn around `around` (an ancestor that
    // looks like the control: the capsule of a field without a frame of its
    // own) with `radius`.
    static void setTarget(QWidget *focusWidget, QWidget *around, qreal radius);
    // No ring for `widget` (a field that is the whole of its surface).
    static void setSuppressed(QWidget *widget, bool suppressed = true);
    // Asks the ring to follow a change of `widget`'s shape (its current row
    // moved, it scrolled). Cheap; does nothing unless it holds the ring.
    static void update(const QWidget *widget);
    // The keyboard moved by the user's keys in a way the ring cannot see:
    // a window turned to by a key (F6, or the window manager's Alt+Tab,
    // whose keys the program never gets). The ring shows until a click.
    static void keyboardMoved();
    // The program gave a window the keyboard for the user's last input (a
    // popover opened, where the focus comes back with the window's
    // activation): the ring shows when that input was a key, as for a focus
    // the program moves.
    static void focusMovedByProgram();

    // Whether the ring is drawn now, and around what, in the window's
    // coordinates (for tests and for the overlay).
    bool isShown() const;
    QWidget *focusWidget() const { return m_focus; }
    std::optional<QRectF> ringRect() const;

    static constexpr qreal defaultRadius = 6;
    // The band: `ringWidth` px wide, its inner edge `gap` px outside the shape.
    static constexpr qreal ringWidth = 2.5;
    static constexpr qreal gap = 1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Overlay;

    DSFocusRing();
    ~DSFocusRing() override;
    void focusChanged(QWidget *now);
    void schedule();
    void place();
    // The ring's shape and the area it is clipped to, in window coordinates.
    struct Geometry
    {
        QRectF ring;
        qreal radius = defaultRadius;
        QRect clip;
    };
    std::optional<Geometry> geometry() const;

    QPointer<QWidget> m_focus;
    QPointer<Overlay> m_overlay;
    bool m_keyboard = false; // the focus came or moved by the keyboard
    bool m_lastInputWasKey = false;
    bool m_scheduled = false;
};

} // namespace kelvo
