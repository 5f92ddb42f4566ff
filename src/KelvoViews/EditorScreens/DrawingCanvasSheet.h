#pragma once

#include "DesignSystem/DSAlert.h"
#include "DrawingKit/DrawingCanvasModel.h"

#include <QColorDialog>
#include <QMap>
#include <QPointer>
#include <QWidget>

class QPushButton;

namespace kelvo {

class DrawingCanvasView;
class DrawingToolButton;
class UserDefaults;

// The drawing panel the editor pages lay over themselves while the
// workspace holds a drawing session: a toolbar (seven tools, nine ink
// swatches and a colour well, three stroke sizes, the grid switch, undo and
// redo), the white canvas, and Cancel and Done. It fills whatever its
// presenter gives it.
//
// Done (only while there are strokes; Return) emits `saved` with the drawing
// and its image (the canvas from its origin over the strokes and a margin,
// at twice its size), then `dismissed`. Cancel (Escape) emits `dismissed` at once when nothing
// changed; otherwise it asks "Discard this drawing?" first, and only
// "Discard Changes" dismisses. The sheet never closes itself: the presenter
// removes it on `dismissed`. Ctrl+Z and Ctrl+Shift+Z undo and redo.
//
// Every sheet starts with the pen, the regular size and the first ink; only
// the grid switch is kept, in the defaults under "drawing.canvas.grid"
// (shown when unset). The grid never appears in the image. The defaults must
// outlive the sheet. Main thread only.
class DrawingCanvasSheet final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrawingCanvasSheet)

public:
    static inline const QString gridDefaultsKey = QStringLiteral("drawing.canvas.grid");

    DrawingCanvasSheet(const Drawing &initialDrawing, UserDefaults &defaults, QWidget *parent = nullptr);
    ~DrawingCanvasSheet() override;

    const DrawingCanvasModel &model() const { return m_model; }
    bool showsGrid() const { return m_showsGrid; }

    // The footer's actions, as their buttons and keys run them.
    void cancel();
    void done();

    // The pieces, for tests.
    DrawingCanvasView *canvas() const { return m_canvas; }
    DrawingToolButton *toolButton(DrawingCanvasModel::Tool tool) const { return m_toolButtons.value(tool); }
    DrawingToolButton *sizeButton(DrawingCanvasModel::StrokeSize size) const
    {
        return m_sizeButtons.value(size);
    }
    const QList<DrawingToolButton *> &swatches() const { return m_swatches; }
    DrawingToolButton *colorWell() const { return m_colorWell; }
    QColorDialog *colorDialog() const { return m_colorDialog; }
    DrawingToolButton *gridButton() const { return m_gridButton; }
    DrawingToolButton *undoButton() const { return m_undoButton; }
    DrawingToolButton *redoButton() const { return m_redoButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *doneButton() const { return m_doneButton; }
    // The discard question while it is shown.
    DSAlert *discardQuestion() const { return m_discardQuestion; }

Q_SIGNALS:
    void saved(const kelvo::Drawing &drawing, const QImage &image);
    void dismissed();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeToolbar();
    QWidget *makeFooter();
    void selectTool(DrawingCanvasModel::Tool tool);
    void selectInk(const QColor &color);
    void setShowsGrid(bool shows);
    void openColorDialog();
    void undo();
    void redo();
    // Brings every control in line with the model.
    void refresh();

    DrawingCanvasModel m_model;
    UserDefaults &m_defaults;
    bool m_showsGrid = true;
    DrawingCanvasView *m_canvas = nullptr; // child
    QWidget *m_toolbar = nullptr; // child
    QWidget *m_footer = nullptr; // child
    QMap<DrawingCanvasModel::Tool, DrawingToolButton *> m_toolButtons; // children
    QMap<DrawingCanvasModel::StrokeSize, DrawingToolButton *> m_sizeButtons; // children
    QList<DrawingToolButton *> m_swatches; // children
    DrawingToolButton *m_colorWell = nullptr; // child
    DrawingToolButton *m_gridButton = nullptr; // child
    DrawingToolButton *m_undoButton = nullptr; // child
    DrawingToolButton *m_redoButton = nullptr; // child
    QPushButton *m_cancelButton = nullptr; // child
    QPushButton *m_doneButton = nullptr; // child
    QPointer<DSAlert> m_discardQuestion;
    QPointer<QColorDialog> m_colorDialog;
};

} // namespace kelvo
