/*
 * Shows the background choices for one scope and marks the stored one. A click only writes to the
 * store; the three live queries then report the change and update() derives the title, the rings
 * and the photo from their results, so the view keeps no selection of its own. The own-photo tile
 * takes another path: it opens a file dialog that carries its own copies of what the import needs,
 * because the picker may be destroyed before a file is chosen.
 */
#include "KelvoViews/TaskViews/BackgroundPickerView.h"

#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "KelvoState/TaskViews/BackgroundChoice.h"
#include "KelvoState/TaskViews/BackgroundPhotoStore.h"
#include "KelvoViews/TaskViews/BackgroundSwatchButton.h"
#include "PersistenceKit/BackgroundPhoto.h"
#include "PersistenceKit/LiveQuery.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/ViewBackground.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

namespace kelvo {

// The queries are not narrowed to the scope here. BackgroundChoice picks the matching records from
// their results whenever the current list or background is asked for.
BackgroundPickerView::BackgroundPickerView(const TaskScope &scope, ModelContext &context, QWidget *parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_context(context)
    , m_lists(std::make_unique<LiveQuery<TaskList>>(context, FetchDescriptor<TaskList> {}))
    , m_viewBackgrounds(std::make_unique<LiveQuery<ViewBackground>>(context, FetchDescriptor<ViewBackground> {}))
    , m_photos(std::make_unique<LiveQuery<BackgroundPhoto>>(context, FetchDescriptor<BackgroundPhoto> {}))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    // Holds the widget at the layout's size hint, so it cannot be stretched and follows a change
    // in the title's length.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_title = new QLabel(this);
    m_title->setFont(DSFont::system(12, QFont::DemiBold));
    layout->addWidget(m_title);

    // Returns the empty row for the caller to fill. The label is remembered because applyColors
    // has to recolour it later.
    const auto addSection = [this, layout](const QString &label) {
        auto *section = new QVBoxLayout;
        section->setSpacing(6);
        auto *text = new QLabel(label, this);
        text->setFont(DSFont::system(11));
        m_sectionLabels.append(text);
        section->addWidget(text);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        section->addLayout(row);
        layout->addLayout(section);
        return row;
    };
    // The order of these calls is both the order on screen and the order that swatches() returns.
    const auto addSwatch = [this](QHBoxLayout *row, BackgroundSwatchButton::Kind kind,
                               std::optional<TaskBackground> background) {
        auto *swatch = new BackgroundSwatchButton(kind, std::move(background), this);
        row->addWidget(swatch, 0, Qt::AlignVCenter);
        m_swatches.append(swatch);
        return swatch;
    };

    using Kind = BackgroundSwatchButton::Kind;
    QHBoxLayout *colors = addSection(tr("Colour"));
    addSwatch(colors, Kind::defaultSwatch, std::nullopt);
    for (const TaskBackground &background : TaskBackground::colors())
        addSwatch(colors, Kind::colorSwatch, background);
    colors->addStretch();
    QHBoxLayout *images = addSection(tr("Image"));
    for (const TaskBackground &background : TaskBackground::images())
        addSwatch(images, Kind::imageTile, background);
    m_ownPhoto = addSwatch(images, Kind::ownPhotoTile, std::nullopt);

    // The own-photo tile has no background id. Sent through select, it would act like the default
    // swatch, which also passes an empty id.
    for (BackgroundSwatchButton *swatch : std::as_const(m_swatches)) {
        if (swatch == m_ownPhoto)
            connect(swatch, &QAbstractButton::clicked, this, &BackgroundPickerView::showPhotoImporter);
        else
            connect(swatch, &QAbstractButton::clicked, this, [this, swatch] { select(swatch->backgroundID()); });
    }
    // The casts give the three queries one common type for the loop. Photos are watched too, so
    // the tile's picture is refreshed even when the stored id stays the same.
    for (LiveQueryBase *query : { static_cast<LiveQueryBase *>(m_lists.get()),
             static_cast<LiveQueryBase *>(m_viewBackgrounds.get()), static_cast<LiveQueryBase *>(m_photos.get()) })
        connect(query, &LiveQueryBase::resultsChanged, this, &BackgroundPickerView::update);

    applyColors();
    update();
}

// Defined here, where LiveQuery is a complete type; the header only declares it, and the
// unique_ptr members need the full type to delete it.
BackgroundPickerView::~BackgroundPickerView() = default;

TaskList *BackgroundPickerView::currentList() const
{
    return BackgroundChoice::currentList(m_scope, m_lists->results());
}

std::optional<QString> BackgroundPickerView::currentBackgroundID() const
{
    return BackgroundChoice::currentBackgroundID(m_scope, m_lists->results(), m_viewBackgrounds->results());
}

// Does not touch the swatches: the ring moves once a query reports the stored change.
void BackgroundPickerView::select(const std::optional<QString> &id)
{
    BackgroundChoice::select(m_scope, id, m_context);
}

QString BackgroundPickerView::title() const
{
    return m_title->text();
}

QFileDialog *BackgroundPickerView::photoImporter() const
{
    return m_importer;
}

DSAlert *BackgroundPickerView::importMessage() const
{
    return m_message;
}

// Hides QWidget::update, so a call to update() in this class refreshes the contents from the
// queries and does not merely ask for a repaint.
void BackgroundPickerView::update()
{
    m_title->setText(currentList() ? tr("List background") : tr("Background for this view"));
    const std::optional<QString> stored = currentBackgroundID();
    for (BackgroundSwatchButton *swatch : std::as_const(m_swatches)) {
        switch (swatch->kind()) {
        case BackgroundSwatchButton::Kind::defaultSwatch:
            // Only an absent id marks the default. An id that matches no swatch leaves the default
            // unmarked as well.
            swatch->setSelected(!stored);
            break;
        // Both sides of the comparison are optional, and two empty ones would be equal. The test
        // of `stored` keeps a swatch without a background from being marked when nothing is
        // stored.
        case BackgroundSwatchButton::Kind::colorSwatch:
        case BackgroundSwatchButton::Kind::imageTile:
            // Exact ids only: a retired id selects nothing.
            swatch->setSelected(stored && stored == swatch->backgroundID());
            break;
        case BackgroundSwatchButton::Kind::ownPhotoTile:
            swatch->setSelected(BackgroundPhotoStore::isPhotoID(stored));
            // Runs on every refresh; setPhoto ignores an image it already has. A null image brings
            // back the tile's placeholder symbol.
            swatch->setPhoto(BackgroundPhotoStore::image(stored, m_photos->results()));
            break;
        }
    }
}

void BackgroundPickerView::applyColors()
{
    const DSAppearance appearance = dsAppearance(this);
    const auto color = [&appearance](QLabel *label, const DSDynamicColor &token) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, token.resolve(appearance));
        label->setPalette(palette);
    };
    color(m_title, DSColor::textPrimary());
    for (QLabel *label : std::as_const(m_sectionLabels))
        color(label, DSColor::textMuted());
}

void BackgroundPickerView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        applyColors();
    QWidget::changeEvent(event);
}

void BackgroundPickerView::showPhotoImporter()
{
    // Allows one dialog at a time. The dialog deletes itself on closing, which clears this
    // QPointer and lets the tile open a new one.
    if (m_importer)
        return;
    // The dialog belongs to the main window, not to the popover, which
    // closes as the dialog takes over.
    QWidget *popover = window();
    // For a popover whose parent is a toolbar button, this is the window holding that button. A
    // popover without a parent hosts the dialog itself.
    QWidget *host = popover->parentWidget() ? popover->parentWidget()->window() : popover;
    auto *dialog = new QFileDialog(host, tr("Choose a Photo"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The filters come from the image formats Qt can read on this system, so the list grows or
    // shrinks with the installed plugins.
    QStringList types;
    for (const QByteArray &type : QImageReader::supportedMimeTypes())
        types.append(QString::fromLatin1(type));
    dialog->setMimeTypeFilters(types);
    dialog->selectMimeTypeFilter(QStringLiteral("image/jpeg"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The picker may be gone when the file arrives: nothing of it is used.
    connect(dialog, &QFileDialog::fileSelected, dialog,
        [dialog, scope = m_scope, context = &m_context, picker = QPointer<BackgroundPickerView>(this)](
            const QString &path) {
            // Works on the captured scope and context alone. The connection belongs to the dialog,
            // so it still fires after the picker is gone.
            const std::optional<BackgroundChoice::ImportFailure> failure
                = BackgroundChoice::importPhoto(scope, path, *context);
            if (!failure)
                return;
            // The parent is the dialog's host, not the dialog: as a child of the dialog, the
            // message would be deleted along with it.
            auto *message = new DSAlert(tr("The photo was not used"), failure->message, dialog->parentWidget());
            message->addButton(tr("OK"), DSAlert::Role::cancel);
            message->setAttribute(Qt::WA_DeleteOnClose);
            if (picker)
                picker->m_message = message;
            message->open();
        });
    // Stored before the popover closes, while the picker is sure to exist.
    m_importer = dialog;
    dialog->open();
    // Comes last because closing the popover may destroy the picker; no member may be used after
    // it. A picker that is its own window, or sits in an ordinary one, stays open.
    if (popover != this && popover->windowType() == Qt::Popup)
        popover->close();
}

} // namespace kelvo
