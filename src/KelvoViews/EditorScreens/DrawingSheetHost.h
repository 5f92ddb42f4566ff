#pragma once

#include "DesignSystem/DSFocusReturn.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <optional>

class QWidget;

namespace kelvo {

class DrawingCanvasSheet;
class WorkspaceState;

// Lays the drawing canvas over an editor page while the workspace holds a
// drawing session, covering the whole page, and takes it away when the
// session ends. The canvas's Done stores the drawing through the workspace
// with the session the canvas was made for; its dismissal ends the session.
// A new session (another drawing opened meanwhile) gets a new canvas.
// When the canvas goes while it has the keyboard (Escape, Done), the
// keyboard goes back to the page's editor, where the drawing is (or, without
// an editor, to where it was when the canvas came).
//
// Owned by the page (its parent), which must be a widget. The workspace must
// outlive it. Main thread only.
class DrawingSheetHost final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrawingSheetHost)

public:
    DrawingSheetHost(WorkspaceState &workspace, QWidget *page);
    ~DrawingSheetHost() override;

    // The canvas while one is shown.
    DrawingCanvasSheet *sheet() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    void returnFocus();

    WorkspaceState &m_workspace;
    QWidget *m_page; // the parent
    QPointer<DrawingCanvasSheet> m_sheet;
    QUuid m_sessionID;
    std::optional<DSFocusReturn> m_focusReturn; // as it was when the canvas came
};

} // namespace kelvo
