#pragma once

#include "DesignSystem/TaskBackground.h"

#include <QAbstractButton>
#include <QImage>
#include <optional>

namespace kelvo {

// One choice of the background picker, painted: a 22 px circle for the
// default and the colours, a 44 x 30 rounded tile for the images and the own
// photo, each with a ring inside its outline (the accent at 2 px when
// selected, a hairline otherwise). Swatches are checkable, so assistive
// technologies read a selected one as checked; tiles only show the ring.
class BackgroundSwatchButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackgroundSwatchButton)

public:
    enum class Kind { defaultSwatch, colorSwatch, imageTile, ownPhotoTile };

    // `background` is the built-in background of a colour swatch or an image
    // tile, none for the other two.
    BackgroundSwatchButton(Kind kind, std::optional<TaskBackground> background, QWidget *parent = nullptr);
    ~BackgroundSwatchButton() override;

    Kind kind() const { return m_kind; }
    // The id a click chooses: the built-in id, none for the default; the own
    // photo tile chooses by importing.
    std::optional<QString> backgroundID() const;

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The own photo shown in its tile; null shows the "add photo" symbol.
    void setPhoto(const QImage &photo);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The store decides what is selected, not a click.
    void nextCheckState() override { }

private:
    Kind m_kind;
    std::optional<TaskBackground> m_background;
    bool m_selected = false;
    QImage m_photo;
    // The tile's image (the built-in image or m_photo) cropped to the tile
    // at its pixel size.
    QImage m_scaledPhoto;
};

} // namespace kelvo
