/*
 * Works out the background of a task scope and shows it behind the window's content. With a scope,
 * three live queries call resolve() when their results change; without one they stay null and the
 * page colour is used. resolve() keeps the outcome in m_resolved, sets up the child fill view and
 * tells the parent whether an image lies under it. paintEvent() then draws the page colour or an
 * own photo itself and leaves the other kinds to the fill view.
 */
#include "KelvoViews/TaskViews/WorkspaceBackground.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/TaskBackgroundFillView.h"
#include "KelvoState/TaskViews/BackgroundChoice.h"
#include "KelvoState/TaskViews/BackgroundPhotoStore.h"
#include "PersistenceKit/BackgroundPhoto.h"
#include "PersistenceKit/LiveQuery.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/ViewBackground.h"

#include <QPainter>

namespace kelvo {

WorkspaceBackground::WorkspaceBackground(
    const std::optional<TaskScope> &scope, ModelContext &context, QWidget *parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_fill(new TaskBackgroundFillView(this))
{
    // Qt no longer erases the widget before painting, so each kind has to cover the whole
    // rectangle, either in paintEvent() or through the fill view.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without a scope nothing stored matters, so nothing is watched.
    if (m_scope) {
        m_lists = std::make_unique<LiveQuery<TaskList>>(context, FetchDescriptor<TaskList> {});
        m_viewBackgrounds = std::make_unique<LiveQuery<ViewBackground>>(context, FetchDescriptor<ViewBackground> {});
        m_photos = std::make_unique<LiveQuery<BackgroundPhoto>>(context, FetchDescriptor<BackgroundPhoto> {});
        // The list needs a single element type, hence the casts to the base, which carries the
        // signal.
        for (LiveQueryBase *query : { static_cast<LiveQueryBase *>(m_lists.get()),
                 static_cast<LiveQueryBase *>(m_viewBackgrounds.get()),
                 static_cast<LiveQueryBase *>(m_photos.get()) })
            connect(query, &LiveQueryBase::resultsChanged, this, &WorkspaceBackground::resolve);
    }
    // The signals report later changes only; the first state is worked out here, with or without a
    // scope.
    resolve();
}

WorkspaceBackground::~WorkspaceBackground() = default;

WorkspaceBackground::Resolved WorkspaceBackground::resolvedBackground(const std::optional<TaskScope> &scope,
    const QList<TaskList *> &lists, const QList<ViewBackground *> &viewBackgrounds,
    const QList<BackgroundPhoto *> &photos)
{
    using Kind = Resolved::Kind;
    if (!scope)
        return { Kind::contentColor, {}, {} };
    const std::optional<QString> id = BackgroundChoice::currentBackgroundID(*scope, lists, viewBackgrounds);
    // Photos are tried first. An id that yields no image is then looked up among the built-ins,
    // and one that is found in neither ends as windowColor.
    if (QImage photo = BackgroundPhotoStore::image(id, photos); !photo.isNull())
        return { Kind::photo, std::move(photo), {} };
    if (std::optional<TaskBackground> background = TaskBackground::background(id))
        return { Kind::builtIn, {}, std::move(background) };
    return { Kind::windowColor, {}, {} };
}

std::optional<QString> WorkspaceBackground::currentBackgroundID() const
{
    if (!m_scope)
        return std::nullopt;
    return BackgroundChoice::currentBackgroundID(*m_scope, m_lists->results(), m_viewBackgrounds->results());
}

void WorkspaceBackground::resolve()
{
    // The queries exist only with a scope, so they may be dereferenced only in that branch.
    m_resolved = m_scope ? resolvedBackground(m_scope, m_lists->results(), m_viewBackgrounds->results(),
                               m_photos->results())
                         : resolvedBackground(std::nullopt, {}, {}, {});
    using Kind = Resolved::Kind;
    const bool fillShown = m_resolved.kind == Kind::builtIn || m_resolved.kind == Kind::windowColor;
    m_fill->setFill(m_resolved.background ? std::optional(m_resolved.background->fill()) : std::nullopt);
    m_fill->setVisible(fillShown);
    // Frees the scaled copy once no photo is shown. m_scaledKey may stay as it is: a null image
    // never matches the non-empty size in paintEvent(), so the copy is made again.
    if (m_resolved.kind != Kind::photo)
        m_scaled = QImage();
    // What is drawn over the background (the view it lies under, its
    // parent) needs to know whether it is a photograph to stay legible.
    const bool image = m_resolved.kind == Kind::photo
        || (m_resolved.kind == Kind::builtIn && m_resolved.background->fill().isImage());
    setDsOverImage(parentWidget(), image);
    update();
}

void WorkspaceBackground::resizeEvent(QResizeEvent *)
{
    // Done while the fill view is hidden too, so that it already fits when resolve() shows it.
    m_fill->setGeometry(rect());
}

void WorkspaceBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const DSAppearance appearance = dsAppearance(this);
    switch (m_resolved.kind) {
    case Resolved::Kind::contentColor:
        painter.fillRect(rect(), DSColor::contentBackground().resolve(appearance));
        return;
    case Resolved::Kind::photo: {
        // Scaling works in device pixels: a widget of 800 by 600 at ratio 1.5 needs an image of
        // 1200 by 900.
        const QSize pixels = (QSizeF(size()) * devicePixelRatioF()).toSize();
        if (pixels.isEmpty())
            return;
        if (m_scaledKey != m_resolved.photo.cacheKey() || m_scaled.size() != pixels) {
            m_scaled = TaskBackgroundFillView::coverImage(m_resolved.photo, pixels);
            // With the ratio set, the 1200 by 900 image is drawn as 800 by 600, while its size()
            // still counts pixels for the comparison above.
            m_scaled.setDevicePixelRatio(devicePixelRatioF());
            m_scaledKey = m_resolved.photo.cacheKey();
        }
        painter.drawImage(QPointF(0, 0), m_scaled);
        // The black is laid on at each paint and not worked into m_scaled, so a change of
        // appearance needs no new scaling.
        QColor dim(Qt::black);
        dim.setAlphaF(appearance.isDark() ? darkPhotoDimming : lightPhotoDimming);
        painter.fillRect(rect(), dim);
        return;
    }
    case Resolved::Kind::builtIn:
    case Resolved::Kind::windowColor:
        // The fill view covers the widget.
        return;
    }
}

} // namespace kelvo
