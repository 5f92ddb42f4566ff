#pragma once

#include "DesignSystem/TaskBackground.h"

#include <QImage>
#include <QWidget>
#include <optional>

namespace kelvo {

// Draws a task background so that it takes the whole widget: a colour fill in
// the colour of the widget's appearance, or a photograph scaled to fill with
// its aspect ratio kept (cropped, never letterboxed), dimmed by black at 0.5
// in the dark appearance. Without a fill it draws DSColor::windowBackground.
class TaskBackgroundFillView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskBackgroundFillView)

public:
    explicit TaskBackgroundFillView(QWidget *parent = nullptr);
    ~TaskBackgroundFillView() override;

    void setFill(std::optional<TaskBackground::Fill> fill);
    const std::optional<TaskBackground::Fill> &fill() const { return m_fill; }

    // Paints `fill` into `rect` in `appearance`, for callers that draw
    // backgrounds themselves (picker swatches, previews).
    static void paintFill(QPainter *painter, const QRectF &rect, const TaskBackground::Fill &fill,
        const DSAppearance &appearance);

    // The part of an image of `imageSize` that fills `frame` when scaled to
    // cover it with its aspect ratio kept: centred, cut on the overflowing sides.
    static QRectF coverSourceRect(const QSizeF &imageSize, const QSizeF &frame);

    // The asset image `name` at the frame's pixel size, scaled to cover and
    // cropped; null when there is no such asset.
    static QImage coverImage(const QString &assetName, const QSize &pixelSize);
    // `source` scaled to cover `pixelSize` and cropped; null for an empty size
    // or a null source.
    static QImage coverImage(const QImage &source, const QSize &pixelSize);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<TaskBackground::Fill> m_fill;
    QImage m_scaled; // the current image fill at the widget's pixel size
    QString m_scaledName;
};

} // namespace kelvo
