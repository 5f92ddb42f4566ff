#include "KelvoViews/EditorScreens/DrawingSheetHost.h"

#include "KelvoViews/EditorScreens/DrawingCanvasSheet.h"
#include "KelvoState/Workspace/WorkspaceState.h"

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
        // Hidden at once; deleted later, as this may run inside its signal.
        m_sheet->hide();
        m_sheet->deleteLater();
        m_sheet = nullptr;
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
    m_sheet = sheet;
    sheet->show();
    sheet->raise();
    sheet->setFocus(Qt::OtherFocusReason);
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
