/*
 * Lists the program's shortcuts in a dialog that is filled once, in the constructor, from the
 * table rows() returns. Afterwards only the quick-capture line changes, when the settings report a
 * new key or new modifiers. setVisible() notes where the keyboard was before the sheet opens, and
 * hideEvent() gives it back once the sheet is hidden.
 */
#include "KelvoViews/Settings/KeyboardShortcutsSheet.h"

#include "DesignSystem/DSFont.h"
#include "KelvoState/Common/ShellShortcuts.h"
#include "KelvoState/Settings/AppSettings.h"
#include "KelvoViews/Settings/KeyCapText.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <utility>

namespace kelvo {

KeyboardShortcutsSheet::KeyboardShortcutsSheet(AppSettings &settings, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("keyboardShortcutsSheet"));
    setWindowTitle(tr("Keyboard Shortcuts"));
    setFixedWidth(380);
    // Closes with the desktop's close shortcut as with Escape.
    connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    auto *title = new QLabel(tr("Keyboard Shortcuts"), this);
    title->setFont(DSFont::system(13, QFont::DemiBold));
    layout->addWidget(title);
    layout->addSpacing(12);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(7);
    // The label column takes the spare width, which pushes the key caps to the right edge.
    grid->setColumnStretch(0, 1);
    QString section;
    int line = 0;
    for (const Row &row : rows(m_settings)) {
        if (row.section != section) {
            section = row.section;
            auto *header = new QLabel(section, this);
            header->setFont(DSFont::system(11, QFont::DemiBold));
            header->setForegroundRole(QPalette::PlaceholderText);
            // Each header but the first gets 8 px of air above it.
            header->setContentsMargins(0, line == 0 ? 0 : 8, 0, 0);
            grid->addWidget(header, line++, 0, 1, 2);
        }
        auto *label = new QLabel(row.label, this);
        label->setFont(DSFont::system(12));
        auto *keys = new KeyCapText(row.keys, this);
        grid->addWidget(label, line, 0);
        grid->addWidget(keys, line++, 1, Qt::AlignRight | Qt::AlignVCenter);
        if (row.label == QLatin1StringView("Quick capture to Inbox"))
            m_quickCaptureKeys = keys;
    }
    layout->addLayout(grid);
    layout->addSpacing(16);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton *done = buttons->button(QDialogButtonBox::Ok);
    done->setText(tr("Done"));
    // Return closes the sheet as a click on Done does.
    done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    // The loop above finds this label by the row's text "Quick capture to Inbox". The same words
    // must stand in rows(), or the pointer used here isn't set.
    const auto showQuickCapture = [this] { m_quickCaptureKeys->setText(m_settings.quickCaptureDisplay()); };
    // The display text depends on the key and on the modifiers, which are reported by separate
    // signals, so both are followed.
    connect(&m_settings, &AppSettings::quickCaptureKeyChanged, this, showQuickCapture);
    connect(&m_settings, &AppSettings::quickCaptureModifiersChanged, this, showQuickCapture);
}

KeyboardShortcutsSheet::~KeyboardShortcutsSheet() = default;

// show(), open() and exec() all come through here. The isVisible() test keeps a second show from
// noting the sheet's own focus in place of the place to return to.
void KeyboardShortcutsSheet::setVisible(bool visible)
{
    // As it is before the sheet takes the keyboard.
    if (visible && !isVisible())
        m_focusReturn.emplace(parentWidget());
    QDialog::setVisible(visible);
}

void KeyboardShortcutsSheet::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // Not every window manager activates the window under a dialog that
    // closes, and none does without one: the settings' keys would do
    // nothing until a click.
    if (m_focusReturn)
        std::exchange(m_focusReturn, std::nullopt)->restore();
}

// Returns a snapshot: the quick-capture text is the one in force at the time of the call. The
// order here is the order on the sheet.
QList<KeyboardShortcutsSheet::Row> KeyboardShortcutsSheet::rows(const AppSettings &settings)
{
    const QString create = QStringLiteral("Create");
    const QString navigate = QStringLiteral("Navigate");
    const QString editor = QStringLiteral("Editor");
    const auto text = [](const QKeySequence &shortcut) { return ShellShortcuts::text(shortcut); };
    // Used for two rows, since the same keys act in the new-task field and in the editor.
    const QString ctrlReturn = text(QKeySequence(Qt::CTRL | Qt::Key_Return));
    return {
        { create, QStringLiteral("New task in current context"), text(ShellShortcuts::newTask()) },
        { create, QStringLiteral("Quick capture to Inbox"), settings.quickCaptureDisplay() },
        { create, QStringLiteral("New note"), text(ShellShortcuts::newNote()) },
        { create, QStringLiteral("New list"), text(ShellShortcuts::newList()) },
        // Return in the new-task field goes to the AI while one is set up.
        { create, QStringLiteral("Add task without AI"), ctrlReturn },
        { navigate, QStringLiteral("Search & commands"), text(ShellShortcuts::searchAndCommands()) },
        { navigate, QStringLiteral("Toggle sidebar"), text(ShellShortcuts::toggleSidebar()) },
        { navigate, QStringLiteral("Settings"), text(ShellShortcuts::settings()) },
        { navigate, QStringLiteral("Answer an alert or AI card"), text(QKeySequence(Qt::Key_F6)) },
        { navigate, QStringLiteral("Menu of a row"), text(QKeySequence(Qt::SHIFT | Qt::Key_F10)) },
        { navigate, QStringLiteral("Close Settings or a sheet"),
            text(QKeySequence(Qt::CTRL | Qt::Key_W)) + QStringLiteral(", ")
                + text(QKeySequence(Qt::CTRL | Qt::Key_F4)) },
        { editor, QStringLiteral("Bold"), text(ShellShortcuts::bold()) },
        { editor, QStringLiteral("Italic"), text(ShellShortcuts::italic()) },
        { editor, QStringLiteral("Checklist"), text(ShellShortcuts::checklist()) },
        { editor, QStringLiteral("Promote checklist item to task"), text(ShellShortcuts::promoteToTask()) },
        { editor, QStringLiteral("Raw Markdown"), text(ShellShortcuts::rawMarkdown()) },
        { editor, QStringLiteral("Save"), text(ShellShortcuts::save()) },
        { editor, QStringLiteral("Tick, follow link, edit drawing"), ctrlReturn },
        { editor, QStringLiteral("Open task, convert drawing"),
            text(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return)) },
    };
}

} // namespace kelvo
