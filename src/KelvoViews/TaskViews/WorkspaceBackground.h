#pragma once

#include "DesignSystem/TaskBackground.h"
#include "KelvoState/Common/TaskScope.h"

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>

namespace kelvo {

class BackgroundPhoto;
class LiveQueryBase;
class ModelContext;
class TaskBackgroundFillView;
class TaskList;
class ViewBackground;
template<typename T>
class LiveQuery;

// The background of the main window's content, behind the sidebar panel and
// the content pane: for a task scope the background chosen for it (an own
// photo, or a built-in colour or image), else the window's plain colour;
// without a scope (a note or a file is shown) the page colour of those
// screens, whatever is stored. An own photo covers the widget, cropped, under
// black at 0.12 (light) or 0.5 (dark); built-ins draw themselves. It tells
// the widget it lies under (its parent) whether it shows a photograph (an
// own photo or a built-in image) through setDsOverImage(), so that what is
// drawn over it takes its legible colours and scrims.
//
// Redrawn whenever a list, a view background or a photo record changes,
// whoever changed it. `context` must outlive the widget. Main thread only.
class WorkspaceBackground final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkspaceBackground)

public:
    WorkspaceBackground(const std::optional<TaskScope> &scope, ModelContext &context, QWidget *parent = nullptr);
    ~WorkspaceBackground() override;

    // What a scope's background resolves to.
    struct Resolved
    {
        enum class Kind {
            contentColor, // no scope
            photo, // an own photo: `photo`
            builtIn, // a design-system background: `background`
            windowColor, // nothing chosen, or a choice that names nothing
        };
        Kind kind = Kind::windowColor;
        QImage photo;
        std::optional<TaskBackground> background;
    };
    static Resolved resolvedBackground(const std::optional<TaskScope> &scope, const QList<TaskList *> &lists,
        const QList<ViewBackground *> &viewBackgrounds, const QList<BackgroundPhoto *> &photos);

    const std::optional<TaskScope> &scope() const { return m_scope; }
    // The id stored for the scope; none without a scope.
    std::optional<QString> currentBackgroundID() const;
    // What is drawn now.
    const Resolved &resolved() const { return m_resolved; }

    // Opacity of the black laid over an own photo.
    static constexpr double lightPhotoDimming = 0.12;
    static constexpr double darkPhotoDimming = 0.5;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void resolve();

    std::optional<TaskScope> m_scope;
    std::unique_ptr<LiveQuery<TaskList>> m_lists;
    std::unique_ptr<LiveQuery<ViewBackground>> m_viewBackgrounds;
    std::unique_ptr<LiveQuery<BackgroundPhoto>> m_photos;
    Resolved m_resolved;
    TaskBackgroundFillView *m_fill = nullptr; // built-ins and the window colour
    // The photo cropped and scaled to the widget's pixels, made again when
    // the photo or the size changes (not when the appearance does).
    QImage m_scaled;
    qint64 m_scaledKey = 0;
};

} // namespace kelvo
