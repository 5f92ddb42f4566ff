/*
 * Shows a list of panes on the left and the selected pane in a scroll area on the right. Clicks
 * and keys on the rows both lead to setCurrentPane(), which stores the pane, has showPane() update
 * the rows and heading and replace the pane widget, and then emits the change. Only the current
 * pane exists; the others are made when selected. Rows and panes are matched by index alone, so
 * m_rows must keep the order of allPanes.
 */
#include "KelvoViews/Settings/SettingsView.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSTextLabel.h"
#include "DesignSystem/SidebarItemRowView.h"
#include "KelvoViews/MicrosoftSync/AccountsSettingsPane.h"
#include "KelvoViews/Settings/AppearanceSettingsPane.h"
#include "KelvoViews/Settings/GeneralSettingsPane.h"
#include "KelvoViews/Settings/IntelligenceSettingsPane.h"
#include "KelvoViews/Settings/NotesSettingsPane.h"
#include "KelvoViews/Settings/TasksSettingsPane.h"
#include "KelvoViews/ViewKit/EmptySidebarPanel.h"
#include "KelvoViews/SystemServices/FeedbackSettingsPane.h"
#include "PersistenceKit/RawValue.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace kelvo {

namespace {

// The panel: 8 px from the window's edges, 160 px wide; its rows 10 px in.
constexpr int kPanelMargin = 8;
constexpr int kPanelWidth = 160;
constexpr int kRowInset = 10;
constexpr int kRowSpacing = 3;
// The detail column starts right of the panel and its margins.
constexpr int kDetailLeft = kPanelWidth + 2 * kPanelMargin;

// Says that a pane's part of the program is not in this version yet.
QWidget *makeUnavailablePane(const QString &text, QWidget *parent)
{
    auto *pane = new QWidget(parent);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(20, 14, 20, 20);
    auto *label = new DSTextLabel(text, pane->font(), DSColor::textSecondary(), pane);
    label->setObjectName(QStringLiteral("unavailableText"));
    // The pane has a limited width, so a long text must break into lines instead of being cut off.
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch(1);
    return pane;
}

} // namespace

QString SettingsView::rawValue(Pane pane)
{
    // The qualification is needed: a plain rawValue(pane) would find this member first and call
    // itself without end.
    return kelvo::rawValue(pane);
}

std::optional<SettingsView::Pane> SettingsView::pane(QStringView raw)
{
    return enumFromRawValue<Pane>(raw);
}

QString SettingsView::title(Pane pane)
{
    const QString raw = rawValue(pane);
    // Only the first letter changes, so a raw value "notes" reads "Notes". The heading and the row
    // labels both come from here, and changing a raw value changes them too.
    return raw.left(1).toUpper() + raw.mid(1);
}

QString SettingsView::icon(Pane pane)
{
    // There is no default case, so a compiler that warns about unhandled enum values can point out
    // a pane added without an icon.
    switch (pane) {
    case Pane::general:
        return QStringLiteral("slider.horizontal.3");
    case Pane::appearance:
        return QStringLiteral("paintpalette");
    case Pane::tasks:
        return QStringLiteral("checkmark.square");
    case Pane::notes:
        return QStringLiteral("book.closed");
    case Pane::intelligence:
        return QStringLiteral("sparkles");
    case Pane::accounts:
        return QStringLiteral("person.crop.circle");
    case Pane::feedback:
        return QStringLiteral("paperplane");
    }
    return {};
}

SettingsView::SettingsView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
{
    setObjectName(QStringLiteral("settingsView"));
    // The panel and the detail column are placed by fixed geometry, not by a layout, and would not
    // follow a change of size.
    setFixedSize(fixedSize);

    // The panel is dark in both appearances; its rows paint in fixed colours.
    auto *panel = new EmptySidebarPanel(this);
    panel->setGeometry(kPanelMargin, kPanelMargin, kPanelWidth, fixedSize.height() - 2 * kPanelMargin);
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(kRowInset, kRowInset, kRowInset, kRowInset);
    rows->setSpacing(kRowSpacing);
    // Row i stands for allPanes[i]. showPane() and moveByKey() rely on this to get from a row to
    // its pane.
    for (Pane pane : allPanes) {
        auto *row = new SidebarItemRowView(panel);
        row->setObjectName(rawValue(pane));
        rows->addWidget(row);
        m_rows.append(row);
        connect(row, &SidebarItemRowView::clicked, this, [this, pane] { setCurrentPane(pane); });
        // Key presses are caught before the row sees them, since moving through the list needs to
        // know all rows and not just the focused one.
        row->installEventFilter(this);
    }
    rows->addStretch(1);

    auto *detail = new QWidget(this);
    // The column begins at 160 + 2 * 8 = 176 px and takes the full height, without the panel's
    // margins.
    detail->setGeometry(kDetailLeft, 0, fixedSize.width() - kDetailLeft, fixedSize.height());
    auto *column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_heading = new QLabel(detail);
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setFont(DSFont::system(14, QFont::DemiBold));
    m_heading->setContentsMargins(20, 16, 20, 0);
    m_heading->setAccessibleDescription(tr("Settings"));
    column->addWidget(m_heading);
    m_scrollArea = new QScrollArea(detail);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from the pane list straight to the pane's controls; the area
    // scrolls to whichever has the keyboard, and is no stop of its own.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    // The form lies on the window's own background.
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_scrollArea->setAutoFillBackground(false);
    column->addWidget(m_scrollArea, 1);

    // Called directly for the first pane: setCurrentPane() would return early for the pane that is
    // already current and leave the scroll area empty.
    showPane();
}

SettingsView::~SettingsView() = default;

int SettingsView::paneWidth()
{
    // The vertical scroll bar's width is taken off whether or not it is showing. For a view 700 px
    // wide and a 14 px bar, 700 - 176 - 14 leaves 510 px.
    return fixedSize.width() - kDetailLeft - QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void SettingsView::setCurrentPane(Pane pane)
{
    // Choosing the current pane again must not rebuild it, or whatever was typed into it would be
    // lost.
    if (pane == m_pane)
        return;
    // showPane() reads m_pane, so it is set first. The signal comes last, when heading and pane
    // already match the new value.
    m_pane = pane;
    showPane();
    Q_EMIT currentPaneChanged();
}

QString SettingsView::heading() const
{
    return m_heading->text();
}

void SettingsView::paintEvent(QPaintEvent *)
{
    // The scroll area, its viewport and the pane don't fill their own backgrounds, so this colour
    // is what shows behind the form.
    QPainter painter(this);
    painter.fillRect(rect(), DSColor::contentBackground().resolve(dsAppearance(this)));
}

bool SettingsView::eventFilter(QObject *watched, QEvent *event)
{
    // Objects that aren't rows give -1 and go on to the base class.
    const qsizetype row = m_rows.indexOf(watched);
    if (row < 0 || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Keys with Shift, Ctrl, Alt or the like are left alone. The keypad flag is let through
    // because arrow keys may carry it without anything else being held.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return QWidget::eventFilter(watched, event);
    // True ends the event here, so the row doesn't act on the same key a second time.
    return moveByKey(row, key->key()) || QWidget::eventFilter(watched, event);
}

bool SettingsView::moveByKey(qsizetype row, int key)
{
    const qsizetype last = m_rows.size() - 1;
    qsizetype target = row;
    switch (key) {
    case Qt::Key_Up:
        // The list doesn't wrap round. Up on row 0 stays at 0, and with a last index of 6, Down on
        // row 6 stays at 6; setCurrentPane() then finds nothing to change.
        target = std::max<qsizetype>(row - 1, 0);
        break;
    case Qt::Key_Down:
        target = std::min(row + 1, last);
        break;
    case Qt::Key_Home:
    case Qt::Key_PageUp:
        target = 0;
        break;
    case Qt::Key_End:
    case Qt::Key_PageDown:
        target = last;
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // A button would take these as Tab and Shift+Tab: in a list they
        // move nowhere.
        return true;
    default:
        return false;
    }
    // The pane changes before the focus moves, so the target row is already the selected one, with
    // its Tab stop, when it gets the keyboard. Focus stays in the list, and the next arrow key
    // continues from there.
    setCurrentPane(allPanes[size_t(target)]);
    m_rows[target]->setFocus(Qt::OtherFocusReason);
    return true;
}

QWidget *SettingsView::makePane(Pane pane, QWidget *parent) const
{
    // A pane whose services are optional gets them by reference, so their pointers are tested
    // first and a short text takes the pane's place if one is null. Settings are used without a
    // test and must be present.
    switch (pane) {
    case Pane::general:
        return new GeneralSettingsPane(m_environment, parent);
    case Pane::appearance:
        return new AppearanceSettingsPane(m_environment, parent);
    case Pane::tasks:
        return new TasksSettingsPane(*m_environment.settings, NotificationSettingsCommand::forThisDesktop(), parent);
    case Pane::notes:
        return new NotesSettingsPane(m_environment, parent);
    case Pane::intelligence:
        // Both objects are needed; having just one of them still gives the text.
        if (m_environment.aiKeys && m_environment.aiConfig)
            return new IntelligenceSettingsPane(*m_environment.settings, *m_environment.aiKeys, *m_environment.aiConfig,
                parent);
        return makeUnavailablePane(tr("AI features are not available in this version yet."), parent);
    case Pane::accounts:
        if (m_environment.microsoftSync && m_environment.syncMonitor)
            return new AccountsSettingsPane(
                *m_environment.microsoftSync, *m_environment.settings, *m_environment.syncMonitor, parent);
        return makeUnavailablePane(tr("Microsoft To Do accounts cannot be set up from here."), parent);
    case Pane::feedback:
        if (m_environment.feedbackClient)
            return new FeedbackSettingsPane(*m_environment.feedbackClient, parent);
        return makeUnavailablePane(tr("Feedback cannot be sent from here."), parent);
    }
    return nullptr;
}

void SettingsView::showPane()
{
    // Every row is set again, not just the two that change, which keeps exactly one row selected
    // and reachable by Tab.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const Pane pane = allPanes[size_t(i)];
        SidebarItemRow row;
        row.icon = icon(pane);
        row.label = title(pane);
        row.isSelected = pane == m_pane;
        m_rows[i]->setRow(row);
        // Tab reaches the list on the selected row only; the arrows move
        // to the others.
        m_rows[i]->setFocusPolicy(row.isSelected ? Qt::StrongFocus : Qt::ClickFocus);
    }
    m_heading->setText(title(m_pane));
    // The old pane and everything typed into it go.
    if (QWidget *old = m_scrollArea->takeWidget())
        delete old;
    // takeWidget() passed the old pane to the caller, hence the explicit delete. The new pane is
    // made without a parent because setWidget() takes ownership of it. The old one is gone before
    // the new one is built, so two panes never exist together.
    m_paneView = makePane(m_pane, nullptr);
    m_paneView->setObjectName(rawValue(m_pane) + QStringLiteral("Pane"));
    m_scrollArea->setWidget(m_paneView);
    // setWidget() gives the pane a background of its own; the form lies on
    // the window's.
    m_paneView->setAutoFillBackground(false);
}

} // namespace kelvo
