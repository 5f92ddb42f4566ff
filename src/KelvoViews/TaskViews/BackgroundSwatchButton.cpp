/*
 * Draws one choice of background as a round swatch or a rounded tile, with a ring for selection
 * and keyboard focus. The kind, fixed at construction, decides size, shape and content;
 * setSelected and setPhoto change the rest and ask for a repaint only when something differs.
 * Pictures are scaled during painting and kept until the pixel size or the photo changes.
 */
#include "KelvoViews/TaskViews/BackgroundSwatchButton.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSSymbol.h"
#include "DesignSystem/TaskBackgroundFillView.h"

#include <QPainter>
#include <QPainterPath>

namespace kelvo {

namespace {
constexpr int kSwatchSide = 22;
constexpr QSize kTileSize(44, 30);
constexpr qreal kTileRadius = 6;

// Round kinds and tiles part here: the answer sets the size, the outline, the ring's shape and
// whether the button is checkable.
bool isSwatch(BackgroundSwatchButton::Kind kind)
{
    return kind == BackgroundSwatchButton::Kind::defaultSwatch || kind == BackgroundSwatchButton::Kind::colorSwatch;
}
} // namespace

BackgroundSwatchButton::BackgroundSwatchButton(Kind kind, std::optional<TaskBackground> background, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_background(std::move(background))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Needs m_kind, which the initialiser list has already set; sizeHint would otherwise pick the
    // wrong shape.
    setFixedSize(sizeHint());
    // Only swatches tell assistive technologies that they are the selected one.
    setCheckable(isSwatch(kind));
    QString label;
    switch (kind) {
    case Kind::defaultSwatch:
        label = tr("Default");
        break;
    case Kind::colorSwatch:
    case Kind::imageTile:
        // Reads the member, since the parameter of that name was moved from above. Without a
        // background the label is empty.
        label = m_background ? m_background->name() : QString();
        break;
    case Kind::ownPhotoTile:
        label = tr("Own photo");
        break;
    }
    setAccessibleName(label);
    setToolTip(kind == Kind::ownPhotoTile ? tr("Own photo…") : label);
}

BackgroundSwatchButton::~BackgroundSwatchButton() = default;

// Empty for a button made without a background, which covers both the default swatch and the
// own-photo tile in the picker.
std::optional<QString> BackgroundSwatchButton::backgroundID() const
{
    return m_background ? std::optional(m_background->id()) : std::nullopt;
}

// m_selected drives the ring for every kind; the checked state merely mirrors it for swatches.
void BackgroundSwatchButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    if (isCheckable())
        setChecked(selected);
    update();
}

// Compares the identity of the image data, not its pixels: copies of one QImage share a key, while
// a second decode of the same file counts as new. Two null images are equal.
void BackgroundSwatchButton::setPhoto(const QImage &photo)
{
    if (photo.cacheKey() == m_photo.cacheKey())
        return;
    m_photo = photo;
    // The new photo is usually painted at the same size, so the size test in paintEvent would keep
    // the old picture if this were not cleared.
    m_scaledPhoto = QImage();
    update();
}

QSize BackgroundSwatchButton::sizeHint() const
{
    return isSwatch(m_kind) ? QSize(kSwatchSide, kSwatchSide) : kTileSize;
}

void BackgroundSwatchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const DSAppearance appearance = dsAppearance(this);
    const QRectF frame = rect();
    // Size in device pixels, so pictures stay sharp: a 44 by 30 tile at a ratio of 2 needs 88 by
    // 60. Moving to a screen with another ratio changes this and causes a new scaling.
    const QSize pixels = (frame.size() * devicePixelRatioF()).toSize();

    QPainterPath outline;
    if (isSwatch(m_kind))
        outline.addEllipse(frame);
    else
        outline.addRoundedRect(frame, kTileRadius, kTileRadius);

    // The clip is confined to the content by save and restore; the ring is drawn without it.
    painter.save();
    painter.setClipPath(outline);
    switch (m_kind) {
    case Kind::defaultSwatch:
        painter.fillRect(frame, DSColor::windowBackground().resolve(appearance));
        DSSymbol::paint(&painter, frame, u"slash.circle", 11, DSColor::textMuted().resolve(appearance));
        break;
    case Kind::colorSwatch:
        painter.fillRect(frame, m_background ? m_background->swatch() : QColor());
        break;
    case Kind::imageTile:
        if (m_background && m_background->fill().isImage()) {
            // Decoded once per tile: the design system keeps only a few
            // decoded photographs, fewer than the picker shows.
            if (m_scaledPhoto.size() != pixels)
                m_scaledPhoto = TaskBackgroundFillView::coverImage(m_background->fill().imageName(), pixels);
            painter.drawImage(frame, m_scaledPhoto);
            // A black veil at about half opacity (128 of 255) dims the picture in dark mode.
            if (appearance.isDark())
                painter.fillRect(frame, QColor(0, 0, 0, 128));
        }
        break;
    case Kind::ownPhotoTile:
        if (!m_photo.isNull()) {
            // The same cache serves built-in images and own photos. They cannot mix, as a button
            // keeps one kind for life.
            if (m_scaledPhoto.size() != pixels)
                m_scaledPhoto = TaskBackgroundFillView::coverImage(m_photo, pixels);
            painter.drawImage(frame, m_scaledPhoto);
        } else {
            painter.fillRect(frame, DSColor::secondaryBackground().resolve(appearance));
            DSSymbol::paint(&painter, frame, u"photo.badge.plus", 13, DSColor::textSecondary().resolve(appearance));
        }
        break;
    }
    painter.restore();

    // The ring lies inside the outline: inset by half its width. Keyboard
    // focus shows as a thin accent ring.
    const bool accented = m_selected || hasFocus();
    // Selection wins over focus, so a selected button looks the same with or without the keyboard.
    const qreal width = m_selected ? 2 : (hasFocus() ? 1 : 0.5);
    const QColor ring = accented ? dsAccent(this).color().resolve(appearance)
                                 : DSColor::separatorStrong().resolve(appearance);
    // A pen paints half its width on either side of its path. At width 2 a 22 by 22 swatch gets a
    // 20 by 20 path, and the stroke ends exactly at the frame. A tile's radius shrinks alike, from
    // 6 to 5, to stay parallel to the outline.
    const QRectF inset = frame.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen(ring, width));
    painter.setBrush(Qt::NoBrush);
    if (isSwatch(m_kind))
        painter.drawEllipse(inset);
    else
        painter.drawRoundedRect(inset, kTileRadius - width / 2, kTileRadius - width / 2);
}

} // namespace kelvo
