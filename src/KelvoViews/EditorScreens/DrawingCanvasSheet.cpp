/*
 * Builds the drawing panel around one model that the canvas and the controls share. Clicks and
 * keys change the model and then call refresh(), which reads the model back into the controls;
 * drags reach the model through the canvas, whose edited signal ends in the same refresh(). A new
 * action that changes the model has to call refresh() too, or the buttons go stale. The colour
 * dialog and the discard question open without blocking, so their answers arrive later through
 * connected lambdas.
 */
#include "KelvoViews/EditorScreens/DrawingCanvasSheet.h"

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSDivider.h"
#include "DesignSystem/DSEnvironment.h"
#include "KelvoViews/EditorScreens/DrawingCanvasView.h"
#include "KelvoViews/EditorScreens/DrawingToolButton.h"
#include "PersistenceKit/UserDefaults.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {

namespace {

using Tool = DrawingCanvasModel::Tool;
using StrokeSize = DrawingCanvasModel::StrokeSize;

constexpr int toolbarHeight = 44;
constexpr int footerHeight = 48;

// The eraser leaves the switch by break, so its text is also what a value outside the enumerators
// would get. With no default case, a compiler that checks switches can point out a newly added
// tool.
QString toolLabel(Tool tool)
{
    switch (tool) {
    case Tool::pen:
        return DrawingCanvasSheet::tr("Pen");
    case Tool::brush:
        return DrawingCanvasSheet::tr("Brush");
    case Tool::highlighter:
        return DrawingCanvasSheet::tr("Highlighter");
    case Tool::line:
        return DrawingCanvasSheet::tr("Line");
    case Tool::rectangle:
        return DrawingCanvasSheet::tr("Rectangle");
    case Tool::ellipse:
        return DrawingCanvasSheet::tr("Ellipse");
    case Tool::eraser:
        break;
    }
    return DrawingCanvasSheet::tr("Eraser — click a stroke to remove it");
}

QString toolSymbol(Tool tool)
{
    switch (tool) {
    case Tool::pen:
        return QStringLiteral("pencil");
    case Tool::brush:
        return QStringLiteral("paintbrush.pointed");
    case Tool::highlighter:
        return QStringLiteral("highlighter");
    case Tool::line:
        return QStringLiteral("line.diagonal");
    case Tool::rectangle:
        return QStringLiteral("square");
    case Tool::ellipse:
        return QStringLiteral("circle");
    case Tool::eraser:
        break;
    }
    return QStringLiteral("eraser");
}

QString sizeLabel(StrokeSize size)
{
    switch (size) {
    case StrokeSize::thin:
        return DrawingCanvasSheet::tr("Thin stroke");
    case StrokeSize::regular:
        break;
    case StrokeSize::thick:
        return DrawingCanvasSheet::tr("Thick stroke");
    }
    return DrawingCanvasSheet::tr("Regular stroke");
}

// Gives the diameter of the dot painted on the size button: 3, 5 or 8. It is only a picture of the
// size; the width drawn on the canvas comes from the model's strokeWidth().
double dotDiameter(StrokeSize size)
{
    switch (size) {
    case StrokeSize::thin:
        return 3;
    case StrokeSize::regular:
        break;
    case StrokeSize::thick:
        return 8;
    }
    return 5;
}

} // namespace

DrawingCanvasSheet::DrawingCanvasSheet(const Drawing &initialDrawing, UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_model(initialDrawing)
    , m_defaults(defaults)
    , m_showsGrid(defaults.boolValue(gridDefaultsKey).value_or(true))
{
    setAutoFillBackground(false);
    // This promises Qt that paintEvent covers every pixel, so Qt does not clear the area first.
    // The full fill there has to stay as long as this is set.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_canvas = new DrawingCanvasView(m_model, this);
    m_canvas->setShowsGrid(m_showsGrid);
    connect(m_canvas, &DrawingCanvasView::edited, this, &DrawingCanvasSheet::refresh);
    column->addWidget(makeToolbar());
    column->addWidget(new DSDivider(this));
    // The canvas alone has a stretch factor, so it takes the height the rest leaves: in a sheet
    // 600 high, 600 - 44 - 48 = 508, less the two dividers.
    column->addWidget(m_canvas, 1);
    column->addWidget(new DSDivider(this));
    column->addWidget(makeFooter());
    // Focus given to the sheet lands on the canvas. The canvas has no key handling of its own, so
    // its key presses travel up to the sheet's keyPressEvent.
    setFocusProxy(m_canvas);
    // This has to come after both builders, because refresh() uses the buttons they create without
    // checking for null.
    refresh();
}

DrawingCanvasSheet::~DrawingCanvasSheet() = default;

QWidget *DrawingCanvasSheet::makeToolbar()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setFixedHeight(toolbarHeight);
    auto *row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(12);
    // Each call appends a nested layout to the end of the row, so the order of the calls, mixed
    // with the dividers, is the order from left to right. The row owns the layout; the buttons
    // placed in it are children of the toolbar.
    auto group = [&](int spacing) {
        auto *layout = new QHBoxLayout;
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(spacing);
        row->addLayout(layout);
        return layout;
    };

    QHBoxLayout *tools = group(4);
    for (Tool tool : DrawingCanvasModel::allTools) {
        DrawingToolButton *button = DrawingToolButton::symbol(toolSymbol(tool), toolLabel(tool), m_toolbar);
        button->setCheckable(true);
        // A checkable button flips its own state before clicked is emitted, so a click on the
        // current tool would uncheck it. The refresh() in selectTool() checks it again from the
        // model.
        connect(button, &QAbstractButton::clicked, this, [this, tool] { selectTool(tool); });
        m_toolButtons.insert(tool, button);
        tools->addWidget(button);
    }
    row->addWidget(new DSDivider(Qt::Vertical, 16, m_toolbar));

    QHBoxLayout *inks = group(6);
    for (const QColor &color : DrawingCanvasModel::palette()) {
        // The label is the colour's hex form in capitals, since name() gives small letters: pure
        // red becomes "#FF0000".
        DrawingToolButton *swatch
            = DrawingToolButton::swatch(color, color.name(QColor::HexRgb).toUpper(), m_toolbar);
        swatch->setCheckable(true);
        connect(swatch, &QAbstractButton::clicked, this, [this, color] { selectInk(color); });
        m_swatches << swatch;
        inks->addWidget(swatch);
    }
    // The well is not checkable. It displays the current ink, whether that came from a swatch or
    // from the dialog.
    m_colorWell = DrawingToolButton::well(m_model.inkColor(), tr("Ink colour"), m_toolbar);
    m_colorWell->setToolTip(tr("Any colour…"));
    connect(m_colorWell, &QAbstractButton::clicked, this, &DrawingCanvasSheet::openColorDialog);
    inks->addWidget(m_colorWell);
    row->addWidget(new DSDivider(Qt::Vertical, 16, m_toolbar));

    QHBoxLayout *sizes = group(4);
    for (StrokeSize size : DrawingCanvasModel::allSizes) {
        DrawingToolButton *button = DrawingToolButton::dot(dotDiameter(size), sizeLabel(size), m_toolbar);
        button->setCheckable(true);
        connect(button, &QAbstractButton::clicked, this, [this, size] {
            m_model.setStrokeSize(size);
            refresh();
        });
        m_sizeButtons.insert(size, button);
        sizes->addWidget(button);
    }
    // The stretch takes up the spare width and so pushes the grid and history buttons to the right
    // edge.
    row->addStretch(1);

    m_gridButton = DrawingToolButton::symbol(QStringLiteral("grid"), tr("Grid"), m_toolbar);
    m_gridButton->setCheckable(true);
    // The new state is derived from m_showsGrid, not from the button's own toggle, which refresh()
    // overwrites anyway.
    connect(m_gridButton, &QAbstractButton::clicked, this, [this] { setShowsGrid(!m_showsGrid); });
    row->addWidget(m_gridButton);
    row->addWidget(new DSDivider(Qt::Vertical, 16, m_toolbar));

    QHBoxLayout *history = group(4);
    m_undoButton = DrawingToolButton::symbol(QStringLiteral("arrow.uturn.backward"), tr("Undo"), m_toolbar);
    m_undoButton->setToolTip(
        tr("Undo (%1)").arg(QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText)));
    connect(m_undoButton, &QAbstractButton::clicked, this, &DrawingCanvasSheet::undo);
    history->addWidget(m_undoButton);
    m_redoButton = DrawingToolButton::symbol(QStringLiteral("arrow.uturn.forward"), tr("Redo"), m_toolbar);
    // The tip spells out Ctrl+Shift+Z because the platform's standard Redo can be another key,
    // such as Ctrl+Y on Windows. The sheet accepts both.
    m_redoButton->setToolTip(
        tr("Redo (%1)")
            .arg(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z).toString(QKeySequence::NativeText)));
    connect(m_redoButton, &QAbstractButton::clicked, this, &DrawingCanvasSheet::redo);
    history->addWidget(m_redoButton);
    return m_toolbar;
}

QWidget *DrawingCanvasSheet::makeFooter()
{
    m_footer = new QWidget(this);
    m_footer->setFixedHeight(footerHeight);
    auto *row = new QHBoxLayout(m_footer);
    row->setContentsMargins(16, 0, 16, 0);
    m_cancelButton = new QPushButton(tr("Cancel"), m_footer);
    // An auto-default button is pressed by Return while it has the focus, and a dialog may pick it
    // as its default. Both footer buttons give that up, as Return stands for Done in this sheet.
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &DrawingCanvasSheet::cancel);
    m_doneButton = new QPushButton(tr("Done"), m_footer);
    m_doneButton->setAutoDefault(false);
    connect(m_doneButton, &QPushButton::clicked, this, &DrawingCanvasSheet::done);
    row->addWidget(m_cancelButton);
    row->addStretch(1);
    row->addWidget(m_doneButton);
    return m_footer;
}

void DrawingCanvasSheet::selectTool(Tool tool)
{
    m_model.setTool(tool);
    refresh();
}

// An ink means nothing to the eraser, so picking a swatch while erasing also switches to the pen.
// Any other tool stays: with the highlighter selected, only its colour changes.
void DrawingCanvasSheet::selectInk(const QColor &color)
{
    m_model.setInkColor(color);
    if (m_model.tool() == Tool::eraser)
        m_model.setTool(Tool::pen);
    refresh();
}

// The switch lives in three places: the member drives the button, the defaults serve the next
// sheet, and the canvas keeps its own copy for painting. Changes go through here so that the three
// agree.
void DrawingCanvasSheet::setShowsGrid(bool shows)
{
    m_showsGrid = shows;
    m_defaults.setBool(gridDefaultsKey, shows);
    m_canvas->setShowsGrid(shows);
    refresh();
}

void DrawingCanvasSheet::openColorDialog()
{
    // One dialog at a time: a second click brings the open one forward. The guarded pointer
    // becomes null once the closed dialog is deleted, and the next click then makes a new one.
    if (m_colorDialog) {
        m_colorDialog->raise();
        return;
    }
    auto *dialog = new QColorDialog(m_model.inkColor(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(tr("Ink colour"));
    // A colour chosen here keeps the current tool, the eraser included.
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor &color) {
        // QColor's equality also compares the colour model, so a colour delivered as HSV would not
        // match the same RGB swatch in refresh(). Converting to RGB first lets that swatch show as
        // checked.
        m_model.setInkColor(color.toRgb());
        refresh();
    });
    m_colorDialog = dialog;
    // open() returns at once, so the ink changes only when the dialog later reports a selected
    // colour.
    dialog->open();
}

void DrawingCanvasSheet::undo()
{
    m_model.undo();
    refresh();
}

void DrawingCanvasSheet::redo()
{
    m_model.redo();
    refresh();
}

void DrawingCanvasSheet::cancel()
{
    // A question that is closing (its deletion still pending) asks nothing.
    if (m_discardQuestion && m_discardQuestion->isVisible())
        return;
    if (!m_model.hasChanges()) {
        Q_EMIT dismissed();
        return;
    }
    auto *question = new DSAlert(tr("Discard this drawing?"), tr("Your strokes will not be saved."), this);
    question->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *discard = question->addButton(tr("Discard Changes"), DSAlert::Role::destructive);
    question->addCancelButton();
    // The clicked button itself is compared, so the question can finish in any other way and the
    // sheet stays with its strokes untouched.
    connect(question, &QDialog::finished, this, [this, question, discard] {
        if (question->clickedButton() == discard)
            Q_EMIT dismissed();
    });
    m_discardQuestion = question;
    question->open();
}

void DrawingCanvasSheet::done()
{
    // The Done button is disabled without strokes, but Return and direct calls come here without
    // passing through the button, so the check is needed here too.
    if (m_model.strokes().isEmpty())
        return;
    // The drawing is taken once, so that the emitted drawing and the image rendered from it hold
    // the same strokes.
    const Drawing drawing = m_model.drawing();
    // The drawing is handed over before the dismissal, while the session is still open: the host
    // ends the session on dismissed, which takes this sheet away.
    Q_EMIT saved(drawing, m_model.renderImage(drawing));
    Q_EMIT dismissed();
}

void DrawingCanvasSheet::refresh()
{
    // setChecked() does not emit clicked, so bringing the buttons in line here does not run their
    // actions again.
    for (auto it = m_toolButtons.cbegin(); it != m_toolButtons.cend(); ++it)
        it.value()->setChecked(it.key() == m_model.tool());
    for (auto it = m_sizeButtons.cbegin(); it != m_sizeButtons.cend(); ++it)
        it.value()->setChecked(it.key() == m_model.strokeSize());
    const bool erasing = m_model.tool() == Tool::eraser;
    // No swatch is checked while erasing, nor when the ink is a colour from the dialog that the
    // palette lacks.
    for (DrawingToolButton *swatch : std::as_const(m_swatches))
        swatch->setChecked(!erasing && swatch->color() == m_model.inkColor());
    m_colorWell->setColor(m_model.inkColor());
    m_gridButton->setChecked(m_showsGrid);
    m_gridButton->setToolTip(m_showsGrid ? tr("Hide grid") : tr("Show grid"));
    m_undoButton->setEnabled(m_model.canUndo());
    m_redoButton->setEnabled(m_model.canRedo());
    // This is the same condition that done() tests, so the button and the Return key agree on when
    // there is something to save.
    m_doneButton->setEnabled(!m_model.strokes().isEmpty());
    // Done is the accent's prominent button.
    const DSAppearance appearance = dsAppearance(this);
    const DSAccent &accent = dsAccent(this);
    // Starting from the button's own palette and replacing just the active and inactive groups
    // leaves the disabled group alone, so a disabled Done does not take the accent.
    QPalette palette = m_doneButton->palette();
    palette.setColor(QPalette::Active, QPalette::Button, accent.color().resolve(appearance));
    palette.setColor(QPalette::Inactive, QPalette::Button, accent.color().resolve(appearance));
    palette.setColor(QPalette::Active, QPalette::ButtonText, accent.onAccent().resolve(appearance));
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, accent.onAccent().resolve(appearance));
    // The palette change is sent to the button and not to the sheet, so event() does not call
    // refresh() again from here.
    m_doneButton->setPalette(palette);
    // The canvas reads the model only while painting, so an undo or redo would stay invisible
    // until this repaint.
    m_canvas->update();
}

bool DrawingCanvasSheet::event(QEvent *event)
{
    // The sheet's keys win over the window's shortcuts (the menus' Undo and
    // Redo act on the editor underneath).
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Accepting the override makes Qt deliver the key as an ordinary press instead of firing a
        // shortcut. The list has to cover what keyPressEvent handles. Escape and Return are tested
        // without their modifiers, so Shift+Return counts as Return.
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)
            || key->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)
            || key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    // The Done button's palette stores colours already resolved for one appearance and accent, so
    // a change of either has to write them again.
    if (event->type() == QEvent::PaletteChange || event->type() == dsAccentChangeEvent())
        refresh();
    return QWidget::event(event);
}

void DrawingCanvasSheet::keyPressEvent(QKeyEvent *event)
{
    // The combination has to match exactly, with Ctrl and Shift and no other modifier. Testing it
    // beside the standard Redo keeps it working on platforms where that is a different key.
    if (event->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)
        || event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->key() == Qt::Key_Escape) {
        cancel();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        done();
    } else {
        // The base class ignores keys it has no use for, which lets them go on to the parent
        // widget.
        QWidget::keyPressEvent(event);
    }
}

void DrawingCanvasSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The colour is resolved at each paint, so a change of appearance needs no stored colour
    // updated here, only a repaint.
    painter.fillRect(rect(), DSColor::contentBackground().resolve(dsAppearance(this)));
}

void DrawingCanvasSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The editor underneath ends its editing: the keys are the sheet's now.
    m_canvas->setFocus(Qt::OtherFocusReason);
}

} // namespace kelvo
