#include "KelvoViews/EditorScreens/DrawingSheetHost.h"

#include "KelvoViews/EditorScreens/DrawingCanvasSheet.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/view/MarkdownEditorView.h"

#include <QEvent>
#include <QWidget>

namespace kelvo {

DrawingSheetHost::DrawingSheetHost(WorkspaceState &workspace, QWidget *page)
    : QObject(page)
    , m_workspace(workspace)
    , m_page(page)
{
    page->installEventFilter(this);
    connect(&workspace, &WorkspaceState::drawingSessionChanged, this, &DrawingSheetHost::update);
    update();
}

DrawingSheetHost::~DrawingSheetHost() = default;

DrawingCanvasSheet *DrawingSheetHost::sheet() const
{
    return m_sheet;
}

void DrawingSheetHost::update()
{
    const std::optional<WorkspaceState::DrawingSession> &session = m_workspace.drawingSession();
    if (m_sheet && (!session || session->id != m_sessionID)) {
        // The keyboard in the canvas goes back to the page's editor, where
        // the drawing is, rather than on down the window.
        QWidget *focus = m_page->window()->focusWidget();
        const bool hadFocus = focus && m_sheet->isAncestorOf(focus);
        // Hidden at once; deleted later, as this may run inside its signal.
        m_sheet->hide();
        m_sheet->deleteLater();
        m_sheet = nullptr;
        if (hadFocus)
            returnFocus();
    }
    if (!session || m_sheet)
        return;
    m_sessionID = session->id;
    auto *sheet = new DrawingCanvasSheet(session->initialDrawing, m_workspace.defaults(), m_page);
    const QPointer<WorkspaceState> workspace(&m_workspace);
    connect(sheet, &DrawingCanvasSheet::saved, this,
        [workspace, session = *session](const Drawing &drawing, const QImage &image) {
            if (workspace)
                workspace->saveDrawing(session, drawing, image);
        });
    connect(sheet, &DrawingCanvasSheet::dismissed, this, [this, id = session->id] {
        // Only the session this canvas was made for ends here.
        if (m_workspace.drawingSession() && m_workspace.drawingSession()->id == id)
            m_workspace.setDrawingSession(std::nullopt);
    });
    sheet->setGeometry(m_page->rect());
    m_focusReturn.emplace(m_page);
    m_sheet = sheet;
    sheet->show();
    sheet->raise();
    sheet->setFocus(Qt::OtherFocusReason);
}

void DrawingSheetHost::returnFocus()
{
    if (auto *editor = m_page->findChild<MarkdownEditorView *>(); editor && editor->isVisible()) {
        editor->setFocus(Qt::OtherFocusReason);
        return;
    }
    // No editor to go back to: what had the keyboard before the canvas came.
    if (m_focusReturn)
        m_focusReturn->restore();
}

bool DrawingSheetHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && m_sheet) {
        if (event->type() == QEvent::Resize)
            m_sheet->setGeometry(m_page->rect());
        // Whatever the page adds while the canvas shows stays under it.
        else if (event->type() == QEvent::ChildAdded)
            m_sheet->raise();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvo
