/*
 * Turns a symbol's name into a pixmap in a given size and colour. The name is looked up in a fixed
 * table, drawn from a bundled SVG or, where there is none, taken from the desktop's icon theme,
 * then tinted and kept in QPixmapCache. paint() is a thin layer over pixmap() that centres the
 * result in a box. A name outside the table, or one without any drawing, gives a null pixmap and
 * paints nothing. QPixmapCache is shared by the whole application and belongs to the main thread,
 * so pixmap() and paint() do too.
 */
#include "DesignSystem/DSSymbol.h"

#include "DesignSystem/DSResources.h"

#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <bit>

namespace kelvo {

namespace {
// Both members point to string literals and the table is constant, so a pointer from entry() stays
// valid for the whole run.
struct SymbolEntry
{
    // Serves as the lookup key and, in fallbackPath(), as the file's base name; renaming one means
    // renaming its SVG.
    const char *symbol;
    const char *themeName;
};

// Theme names are the symbolic (monochrome) icons of the freedesktop naming
// spec and its common extensions; an empty name means no theme icon fits.
constexpr SymbolEntry symbolTable[] = {
    { "plus", "list-add-symbolic" },
    { "chevron.down", "pan-down-symbolic" },
    { "chevron.right", "pan-end-symbolic" },
    { "chevron.left", "pan-start-symbolic" },
    { "squareshape.split.2x2", "" },
    { "link", "insert-link-symbolic" },
    { "doc", "text-x-generic-symbolic" },
    { "doc.text", "x-office-document-symbolic" },
    { "circle", "" },
    { "checkmark.circle", "" },
    { "star", "non-starred-symbolic" },
    { "star.fill", "starred-symbolic" },
    { "paperclip", "mail-attachment-symbolic" },
    { "repeat", "media-playlist-repeat-symbolic" },
    { "bell", "preferences-system-notifications-symbolic" },
    { "photo", "image-x-generic-symbolic" },
    { "pencil", "document-edit-symbolic" },
    { "wand.and.stars", "" },
    { "textformat.size.larger", "" },
    { "textformat.size", "" },
    { "textformat.size.smaller", "" },
    { "bold", "format-text-bold-symbolic" },
    { "italic", "format-text-italic-symbolic" },
    { "list.bullet", "view-list-bullet-symbolic" },
    { "checklist", "" },
    { "checkmark.circle.fill", "" },
    { "exclamationmark.triangle.fill", "dialog-warning-symbolic" },
    { "sparkles", "" },
    { "magnifyingglass", "edit-find-symbolic" },
    { "sidebar.left", "" },
    { "paintpalette", "" },
    { "pencil.and.outline", "" },
    { "plus.app", "" },
    { "chevron.left.forwardslash.chevron.right", "" },
    { "folder", "folder-symbolic" },
    { "book.closed", "" },
    { "checkmark.square", "" },
    { "sun.max", "" },
    { "calendar.day.timeline.left", "" },
    { "tray", "" },
    { "star.circle", "" },
    { "calendar", "x-office-calendar-symbolic" },
    { "briefcase", "" },
    { "house", "go-home-symbolic" },
    { "heart", "" },
    { "flag", "" },
    { "tag", "" },
    { "lightbulb", "" },
    { "graduationcap", "" },
    { "airplane", "airplane-mode-symbolic" },
    { "cart", "" },
    { "banknote", "" },
    { "wrench.and.screwdriver", "" },
    { "leaf", "" },
    { "folder.badge.plus", "" },
    { "folder.badge.minus", "" },
    { "square.grid.3x2", "" },
    { "trash", "user-trash-symbolic" },
    { "gearshape", "emblem-system-symbolic" },
    { "externaldrive", "drive-harddisk-symbolic" },
    { "checkmark.icloud", "" },
    { "arrow.triangle.2.circlepath.icloud", "" },
    { "exclamationmark.icloud", "" },
    { "icloud.slash", "" },
    { "doc.badge.plus", "" },
    { "square.and.arrow.up", "document-send-symbolic" },
    { "number", "" },
    { "sun.min", "" },
    { "calendar.badge.clock", "" },
    { "xmark", "window-close-symbolic" },
    { "slider.horizontal.3", "" },
    { "person.crop.circle", "" },
    { "paperplane", "" },
    { "folder.badge.questionmark", "" },
    { "doc.questionmark", "" },
    { "arrow.trianglehead.branch", "" },
    { "minus.circle", "" },
    { "checkmark", "object-select-symbolic" },
    { "sun.max.fill", "" },
    { "exclamationmark.triangle", "dialog-warning-symbolic" },
    { "arrow.up.circle.fill", "" },
    { "waveform.badge.mic", "audio-input-microphone-symbolic" },
    { "mic.fill", "audio-input-microphone-symbolic" },
    { "paintbrush.pointed", "" },
    { "highlighter", "" },
    { "line.diagonal", "" },
    { "square", "" },
    { "eraser", "" },
    { "grid", "" },
    { "arrow.uturn.backward", "edit-undo-symbolic" },
    { "arrow.uturn.forward", "edit-redo-symbolic" },
    { "slash.circle", "" },
    { "photo.badge.plus", "" },
    { "ellipsis", "view-more-horizontal-symbolic" },
    { "arrow.clockwise", "view-refresh-symbolic" },
};

// A linear search for the exact, case-sensitive name. Were a name listed twice, the first row
// would win.
const SymbolEntry *entry(QStringView symbol)
{
    for (const SymbolEntry &e : symbolTable) {
        if (symbol == QLatin1StringView(e.symbol))
            return &e;
    }
    return nullptr;
}

// Gives a square image of `side` logical pixels, or a null one when the file can't be read as SVG.
QImage renderSvg(const QString &path, int side, qreal dpr)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    // A side of 19 at a ratio of 1.5 is 28.5, so 29 pixels. At least 1, because an image of size 0
    // is null and can't be painted on.
    const int px = qMax(1, qRound(side * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // In device pixels, as the image's ratio is still 1 here. The drawing is fitted to the square,
    // so its view box should be square too.
    renderer.render(&p, QRectF(0, 0, px, px));
    p.end();
    // Only after painting: set earlier, it would scale the painter and push the drawing past the
    // image's edge.
    image.setDevicePixelRatio(dpr);
    return image;
}

// Our own outline set first, so every symbol shares one stroke and one
// weight whatever the desktop's theme draws; the theme only stands in for a
// symbol we ship no drawing of.
QImage renderUntinted(const SymbolEntry &e, int side, qreal dpr)
{
    // Comes before the exists() check below, which looks in the Qt resource system.
    dsInitResources();
    const QString ours = DSSymbol::fallbackPath(QString::fromLatin1(e.symbol));
    // The file's existence settles the choice; the theme isn't tried after it, whatever
    // renderSvg() returns.
    if (QFile::exists(ours))
        return renderSvg(ours, side, dpr);
    const QString theme = QString::fromLatin1(e.themeName);
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme)) {
        // A theme may deliver another size than the one asked for, which is why paint() measures
        // the pixmap instead of trusting the box size.
        const QPixmap themed = QIcon::fromTheme(theme).pixmap(QSize(side, side), dpr);
        if (!themed.isNull())
            return themed.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // A null image tells pixmap() that neither source has a drawing.
    return {};
}
} // namespace

// In the table's order.
QStringList DSSymbol::knownSymbols()
{
    QStringList names;
    for (const SymbolEntry &e : symbolTable)
        names << QString::fromLatin1(e.symbol);
    return names;
}

QString DSSymbol::themeName(QStringView symbol)
{
    const SymbolEntry *e = entry(symbol);
    return e ? QString::fromLatin1(e->themeName) : QString();
}

// Builds the path without looking for the file; renderUntinted() does that. "star.fill" becomes
// ":/kelvo/designsystem/icons/star.fill.svg". A name outside the table gets a null string, so no
// arbitrary text ends up in a path.
QString DSSymbol::fallbackPath(QStringView symbol)
{
    if (!entry(symbol))
        return {};
    return QStringLiteral(":/kelvo/designsystem/icons/") + symbol + QStringLiteral(".svg");
}

// The side of the symbol's square in whole logical pixels: 13 pt gives 15.6, so 16. Being whole
// already, it loses nothing in the int conversion in pixmap().
qreal DSSymbol::boxSize(qreal pointSize)
{
    return qRound(pointSize * 1.2);
}

QPixmap DSSymbol::pixmap(QStringView symbol, qreal pointSize, const QColor &color, qreal devicePixelRatio)
{
    const SymbolEntry *e = entry(symbol);
    if (!e)
        return {};
    const int side = int(boxSize(pointSize));
    // Every painted symbol looks its pixmap up: the key is put together
    // without formatting (the ratio by its bits, so that no two ratios meet).
    QString key;
    key.reserve(64);
    key += u"kelvo.symbol:";
    key += symbol;
    key += u':';
    // The rounded side, not the point size: 13 and 13.2 pt both come to 16 and share one entry.
    key += QString::number(side);
    key += u':';
    // Includes the alpha, since the same colour at another opacity is another pixmap.
    key += QString::number(color.rgba(), 16);
    key += u':';
    key += QString::number(std::bit_cast<quint64>(devicePixelRatio), 36);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    QImage image = renderUntinted(*e, side, devicePixelRatio);
    // Failures aren't cached, so each request for such a symbol tries both sources again.
    if (image.isNull())
        return {};
    {
        // The painter lives in its own block because it must be finished before the image is moved
        // from below.
        QPainter p(&image);
        // SourceIn keeps the drawing's alpha and replaces its colour, so the source's own colours
        // don't matter. A translucent `color` scales that alpha down.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The image carries its ratio by now, so the rectangle is in logical units: 29 pixels at
        // 1.5 are 19.33 units, the full image.
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(image.size()) / devicePixelRatio), color);
    }
    cached = QPixmap::fromImage(std::move(image));
    // The cache may drop or refuse the entry at any time; the local copy is returned either way.
    QPixmapCache::insert(key, cached);
    return cached;
}

void DSSymbol::paint(
    QPainter *painter, const QRectF &box, QStringView symbol, qreal pointSize, const QColor &color)
{
    // Rendering at the device's own ratio keeps the symbol sharp on scaled screens.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = pixmap(symbol, pointSize, color, dpr);
    if (pm.isNull())
        return;
    // Logical size, as the painter's coordinates are logical too.
    const QSizeF size = QSizeF(pm.size()) / pm.devicePixelRatio();
    // Centred but neither scaled nor clipped: a 16 px symbol sits 4 px inside a 24 px box, and one
    // larger than its box sticks out evenly on both sides.
    const QPointF topLeft(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2);
    painter->drawPixmap(topLeft, pm);
}

} // namespace kelvo
