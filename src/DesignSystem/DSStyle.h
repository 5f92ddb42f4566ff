#pragma once

#include <QProxyStyle>

namespace kelvo {

// The design system's changes to the desktop's widget style, for the whole
// application: thin scroll bars without arrow buttons. A scroll bar is a
// track of `scrollBarExtent` px that draws nothing and a rounded handle in
// the text colour of the bar's appearance (light or dark), faint at rest and
// stronger under the pointer and while dragged. The handle's length and
// place follow the bar's range, page and value exactly as the desktop
// style's would, without the room arrows take; a click on the track pages.
// No focus frame: the design system's focus ring (DSFocusRing) shows where
// the keyboard is. No stock pictures on a dialog's standard buttons ("OK",
// "Cancel"). A push button keeps at least `buttonPadding` px on each side of
// its text and icon, however long its title ("Check for Updates…"), as the
// short ones do. Everything else is the desktop style's.
class DSStyle final : public QProxyStyle
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DSStyle)

public:
    // Over the desktop's default style.
    DSStyle();

    // The handle's rectangle in a bar of `length` px along its axis (the
    // track runs from 0): where it starts and how long it is.
    struct Handle
    {
        int start = 0;
        int length = 0;
        friend bool operator==(const Handle &, const Handle &) = default;
    };
    static Handle handle(int length, int minimum, int maximum, int pageStep, int position, bool upsideDown);

    static constexpr int scrollBarExtent = 10;
    static constexpr int minimumHandleLength = 28;
    static constexpr int buttonPadding = 12;

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
        const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
        QStyleHintReturn *returnData = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl subControl,
        const QWidget *widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option, const QPoint &pos,
        const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
    // The desktop style's icons; those of a tool bar's and a menu bar's
    // extension button are read from their files when first drawn. Every
    // menu bar makes that button, which is shown only when the bar runs out
    // of room, and reading its icon loads every image format plugin before
    // the window's first paint.
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;
};

} // namespace kelvo
