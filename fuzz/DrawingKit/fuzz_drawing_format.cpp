// Feeds arbitrary bytes to the drawing format, as a note asset's stored
// drawing data may hold them, and does with a drawing that decodes what
// reopening it on the canvas does: its image is rendered, strokes are hit and
// erased, and it is saved again. Checked: no crash, hang or sanitizer report;
// data that decodes is written back byte for byte (so reopening and saving
// an untouched drawing changes nothing), and what the canvas saves decodes.

#include "FuzzCheck.h"
#include "DrawingKit/Drawing.h"
#include "DrawingKit/DrawingCanvasModel.h"
#include "DrawingKit/DrawingFormat.h"

#include <QGuiApplication>
#include <QImage>

using namespace kelvo;
using fuzz::check;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    fuzz::startApplication<QGuiApplication>(*argv);
    Q_UNUSED(argc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Drawing> drawing = DrawingFormat::decode(bytes);
    if (!drawing)
        return 0;
    check(DrawingFormat::encode(*drawing) == bytes, "a drawing is not written back as it was read");

    // A small canvas keeps the rendering cheap; what matters is that
    // whatever the strokes hold, it ends.
    DrawingCanvasModel canvas(*drawing);
    canvas.setCanvasSize(QSizeF(48, 32));
    (void)canvas.renderImage(canvas.drawing());
    (void)drawing->bounds();
    for (const Stroke &stroke : drawing->strokes) {
        (void)stroke.locations();
        if (!stroke.points.isEmpty())
            canvas.eraseStroke(stroke.points.first().location);
    }
    canvas.eraseStroke(QPointF(10, 10));
    canvas.undo();
    check(DrawingFormat::decode(DrawingFormat::encode(canvas.drawing())).has_value(), "a saved drawing does not decode");
    return 0;
}
