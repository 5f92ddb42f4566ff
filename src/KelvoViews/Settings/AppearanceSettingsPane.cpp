/*
 * Builds the appearance form and keeps it in step with AppSettings in both directions. A user's
 * choice goes to a setter, and the settings' change signals lead back to showSettings, which
 * reloads the controls without writing anything back. The reset button runs on a separate path:
 * two live queries decide whether it is enabled, and a confirmed reset goes to the store. The
 * colour dots in the pickers are pixmaps, so they are drawn again whenever the accent or the
 * palette changes.
 */
#include "KelvoViews/Settings/AppearanceSettingsPane.h"

#include "DesignSystem/DSAlert.h"
#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSGroupedForm.h"
#include "DesignSystem/DSSidebarTint.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoState/Settings/BackgroundReset.h"
#include "KelvoViews/Settings/SegmentedControl.h"
#include "PersistenceKit/LiveQuery.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/ViewBackground.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {

namespace {

// A 12 px circle of `color` with a hairline in the separator colour. On the
// highlighted row of the open list (the accent behind it: the chosen
// accent's dot would vanish there) the circle has a ring of `ring`.
QIcon swatch(const QColor &color, const QColor &outline, const QColor &ring, qreal devicePixelRatio)
{
    constexpr int side = 12;
    // Draws the dot with the given pen. The pixmap is allocated in device pixels but painted in
    // logical ones: at a ratio of 1.5 it holds 18 x 18 pixels and still measures 12 x 12 to the
    // painter.
    const auto dot = [&](const QPen &pen) {
        QPixmap pixmap(QSize(side, side) * devicePixelRatio);
        pixmap.setDevicePixelRatio(devicePixelRatio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.setBrush(color);
        // A pen is centred on the outline, so half its width lies outside the shape. Moving the
        // ellipse in by that half keeps the ring whole: a 1.5 pen gives an inset of 0.75 and an
        // ellipse of 10.5, whose outer edge is exactly 12.
        const qreal inset = pen.widthF() / 2;
        painter.drawEllipse(QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
        return pixmap;
    };
    QIcon icon(dot(QPen(outline, 0.5)));
    const QPixmap ringed = dot(QPen(ring, 1.5));
    // The hairline dot above serves the normal state; Active and Selected both get the ringed one,
    // so a highlighted row shows the ring whichever of the two modes the style asks for.
    icon.addPixmap(ringed, QIcon::Active);
    icon.addPixmap(ringed, QIcon::Selected);
    return icon;
}

// The open list of `picker` as wide as its widest row (swatch, name and the
// mark of the chosen one): the list is no wider than the closed field by
// default, which cut the names short ("Or…ge").
void fitOpenList(QComboBox *picker)
{
    QAbstractItemView *list = picker->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth());
}

using TintSetter = void (AppSettings::*)(const QString &);
using TintGetter = const QString &(AppSettings::*)() const;
// Ties one tint picker to its setting: the object name of the picker, and the setter, getter and
// change signal of AppSettings as member pointers, so that one loop can serve all the pickers.
struct TintBinding
{
    const char *name;
    TintSetter set;
    TintGetter get;
    void (AppSettings::*changed)();
};
// The position in this table is also the index into tintTitles and m_tintPickers, and the header's
// accessors read the pickers by fixed index (lists 0, notes 1, tags 2). A reordering has to be
// made in all of these places.
const std::array<TintBinding, 3> tintBindings { {
    { "listsTint", &AppSettings::setSidebarListsTintID, &AppSettings::sidebarListsTintID,
        &AppSettings::sidebarListsTintIDChanged },
    { "notesTint", &AppSettings::setSidebarNotesTintID, &AppSettings::sidebarNotesTintID,
        &AppSettings::sidebarNotesTintIDChanged },
    { "tagsTint", &AppSettings::setSidebarTagsTintID, &AppSettings::sidebarTagsTintID,
        &AppSettings::sidebarTagsTintIDChanged },
} };

} // namespace

// Creates the controls, connects them, and only then fills in swatches and values, since those
// last steps go through every picker. The environment's context and settings are dereferenced at
// once and must not be null.
AppearanceSettingsPane::AppearanceSettingsPane(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_viewBackgrounds(std::make_unique<LiveQuery<ViewBackground>>(*environment.context, FetchDescriptor<ViewBackground> {}))
    , m_lists(std::make_unique<LiveQuery<TaskList>>(*environment.context, FetchDescriptor<TaskList> {}))
{
    AppSettings &settings = *m_environment.settings;
    QVBoxLayout *form = DSGroupedForm::makeLayout(this);

    DSFormSection *look = DSGroupedForm::addSection(form, QString(), QString(), this);
    m_themePicker = new SegmentedControl({ tr("System"), tr("Light"), tr("Dark") }, look);
    m_themePicker->setObjectName(QStringLiteral("theme"));
    look->addRow(tr("Theme"), m_themePicker);
    m_accentPicker = new QComboBox(look);
    m_accentPicker->setObjectName(QStringLiteral("accent"));
    // The id travels as item data. Reading and writing the setting go through it, so the order of
    // the accents and their translated names can change without touching stored values.
    for (const DSAccent &accent : DSAccent::all())
        m_accentPicker->addItem(accent.name(), accent.id());
    // As wide as its longest name, so that the open list shows every name.
    m_accentPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fitOpenList(m_accentPicker);
    look->addRow(tr("Accent colour"), m_accentPicker);

    DSFormSection *sidebar = DSGroupedForm::addSection(form, tr("Sidebar"),
        tr("Icons in each sidebar section share the section's colour; nested items use a softer shade of it. "
           "Clear the checkbox for a monochrome sidebar."), this);
    m_coloredToggle = new QCheckBox(sidebar);
    m_coloredToggle->setObjectName(QStringLiteral("sidebarColored"));
    sidebar->addRow(tr("Coloured sidebar"), m_coloredToggle);
    const std::array<QString, 3> tintTitles { tr("Lists"), tr("Notes"), tr("Tags") };
    for (size_t i = 0; i < tintBindings.size(); ++i) {
        auto *picker = new QComboBox(sidebar);
        picker->setObjectName(QString::fromLatin1(tintBindings[i].name));
        for (const DSSidebarTint &tint : DSSidebarTint::all())
            picker->addItem(tint.name(), tint.id());
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        fitOpenList(picker);
        sidebar->addRow(tintTitles[i], picker);
        m_tintPickers[i] = picker;
        // The lambda holds the picker and the setter by value, because the loop variable is gone
        // by the time it runs. QComboBox emits activated for a user's choice only, so
        // setCurrentIndex in showSettings does not come back here as a write.
        connect(picker, &QComboBox::activated, this,
            [settings = m_environment.settings, picker, set = tintBindings[i].set](
                int index) { (settings->*set)(picker->itemData(index).toString()); });
        connect(&settings, tintBindings[i].changed, this, &AppearanceSettingsPane::showSettings);
    }

    DSFormSection *backgrounds = DSGroupedForm::addSection(form, tr("Task view backgrounds"),
        tr("Each task view keeps its own background — set it from the background button in that view. "
           "Backgrounds apply to task views only; the note editor keeps neutral surfaces, and task rows always "
           "stay on readable translucent surfaces."), this);
    m_resetButton = new QPushButton(tr("Reset All"), backgrounds);
    m_resetButton->setObjectName(QStringLiteral("resetBackgrounds"));
    backgrounds->addRow(tr("Backgrounds"), m_resetButton);
    form->addStretch(1);

    // The segment index is used directly as an index into allThemePreferences, and showSettings
    // casts the theme back to a segment index. The segments, that array and the enum's values
    // therefore have to keep one order.
    connect(m_themePicker, &SegmentedControl::activated, this,
        [this](int index) { m_environment.settings->setTheme(allThemePreferences[size_t(index)]); });
    connect(m_accentPicker, &QComboBox::activated, this, [this](int index) {
        m_environment.settings->setAccentID(m_accentPicker->itemData(index).toString());
    });
    // Unlike activated, toggled is also emitted when code changes the box, which is why
    // showSettings blocks the signals of this control.
    connect(m_coloredToggle, &QCheckBox::toggled, &settings, &AppSettings::setSidebarColored);
    connect(m_resetButton, &QPushButton::clicked, this, &AppearanceSettingsPane::confirmReset);
    for (auto changed : { &AppSettings::themeChanged, &AppSettings::accentIDChanged,
             &AppSettings::sidebarColoredChanged })
        connect(&settings, changed, this, &AppearanceSettingsPane::showSettings);
    // Whether a reset is possible depends on both the stored backgrounds and the task lists, so a
    // change in either query checks the button again.
    connect(m_viewBackgrounds.get(), &LiveQueryBase::resultsChanged, this,
        &AppearanceSettingsPane::showResetEnabled);
    connect(m_lists.get(), &LiveQueryBase::resultsChanged, this, &AppearanceSettingsPane::showResetEnabled);
    fillSwatches();
    showSettings();
    showResetEnabled();
}

// Defined here, where LiveQuery is a complete type; the header only declares it, and the
// unique_ptr members need the full type to delete their queries.
AppearanceSettingsPane::~AppearanceSettingsPane() = default;

// The pointer is a QPointer, so this returns null again once a closed message has deleted itself.
DSAlert *AppearanceSettingsPane::openMessage() const
{
    return m_message;
}

// Shows one message at a time: while a confirmation or a failure message exists, another call does
// nothing. The answer arrives later through buttonClicked, and only the destructive button leads
// to resetBackgrounds; any other button leaves the data alone.
void AppearanceSettingsPane::confirmReset()
{
    if (m_message)
        return;
    auto *box = new DSAlert(tr("Reset all backgrounds?"),
        tr("Every task view goes back to the plain background, and the photos you added as backgrounds are "
           "deleted. This can't be undone."),
        this);
    box->setObjectName(QStringLiteral("resetConfirmation"));
    QPushButton *reset = box->addButton(tr("Reset All"), DSAlert::Role::destructive);
    box->addCancelButton();
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &DSAlert::buttonClicked, this, [this, reset](QPushButton *button) {
        if (button == reset)
            resetBackgrounds();
    });
    m_message = box;
    box->open();
}

void AppearanceSettingsPane::resetBackgrounds()
{
    const std::optional<StoreError> error = BackgroundReset::resetAll(*m_environment.context);
    // Checked right after the attempt, whether it worked or not, so the button does not depend on
    // a query's signal to be up to date.
    showResetEnabled();
    if (!error)
        return;
    auto *box = new DSAlert(
        tr("The backgrounds couldn't be reset"), tr("Nothing was changed. %1").arg(error->message), this);
    box->setObjectName(QStringLiteral("resetFailure"));
    box->addButton(tr("OK"), DSAlert::Role::cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Takes the place of the confirmation in m_message, so confirmReset stays blocked while the
    // failure is shown. The confirmation still deletes itself through its own WA_DeleteOnClose.
    m_message = box;
    box->open();
}

// The ring of the highlighted dots is taken from the accent in effect here, so a change of accent
// makes the stored pixmaps stale. The event still goes on to QWidget.
bool AppearanceSettingsPane::event(QEvent *event)
{
    if (event->type() == dsAccentChangeEvent())
        fillSwatches();
    return QWidget::event(event);
}

void AppearanceSettingsPane::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The swatches are drawn for the light or the dark appearance.
    if (event->type() == QEvent::PaletteChange)
        fillSwatches();
}

// Loads every control from the settings, whichever of them changed. It serves as the slot for all
// the change signals and as the first fill, and may run any number of times.
void AppearanceSettingsPane::showSettings()
{
    const AppSettings &settings = *m_environment.settings;
    m_themePicker->setCurrentIndex(int(settings.theme()));
    // An id that names no option selects none.
    m_accentPicker->setCurrentIndex(m_accentPicker->findData(settings.accentID()));
    // Holds back toggled until the end of the function, so that setChecked does not call
    // setSidebarColored with the value just read.
    const QSignalBlocker blockToggle(m_coloredToggle);
    m_coloredToggle->setChecked(settings.sidebarColored());
    for (size_t i = 0; i < tintBindings.size(); ++i) {
        // findData looks the stored id up among the item data and gives -1 when it is not there;
        // the picker then shows no choice and the setting stays as it is.
        m_tintPickers[i]->setCurrentIndex(m_tintPickers[i]->findData((settings.*tintBindings[i].get)()));
        m_tintPickers[i]->setEnabled(settings.sidebarColored());
    }
}

void AppearanceSettingsPane::showResetEnabled()
{
    m_resetButton->setEnabled(BackgroundReset::canReset(m_viewBackgrounds->results(), m_lists->results()));
}

// Draws the dots of every picker anew for the current appearance, accent and pixel ratio. Each
// colour is looked up by the id in the item data, not by row number, and setItemIcon leaves the
// selection and the texts alone.
void AppearanceSettingsPane::fillSwatches()
{
    const DSAppearance appearance = dsAppearance(this);
    const QColor outline = DSColor::separatorStrong().resolve(appearance);
    // The open list highlights its row in the chosen accent.
    const QColor ring = dsAccent(this).onAccent().resolve(appearance);
    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < m_accentPicker->count(); ++i) {
        const DSAccent &accent = DSAccent::accent(m_accentPicker->itemData(i).toString());
        m_accentPicker->setItemIcon(i, swatch(accent.color().resolve(appearance), outline, ring, ratio));
    }
    for (QComboBox *picker : m_tintPickers) {
        for (int i = 0; i < picker->count(); ++i) {
            // Mint is passed as the fallback tint for the lookup by id.
            const DSSidebarTint tint = DSSidebarTint::tint(picker->itemData(i).toString(), DSSidebarTint::mint());
            picker->setItemIcon(i, swatch(tint.root(), outline, ring, ratio));
        }
    }
}

} // namespace kelvo
