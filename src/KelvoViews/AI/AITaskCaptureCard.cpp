/*
 * Lets the user edit a drafted task on a card and reports the outcome through confirmed() or
 * cancelled(). m_draft is the one state: menus, buttons and fields write to it, then refresh()
 * copies dates and list back into the widgets and rebuildTags() makes the chips anew. The date
 * fields hold a value even when hidden, so their change handlers write only when the draft already
 * has that date, and refresh() blocks their signals. The constructor creates the controls before
 * it calls either, since both expect them to exist.
 */
#include "KelvoViews/AI/AITaskCaptureCard.h"

#include "DesignSystem/DSAccent.h"
#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSEnvironment.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSSymbolView.h"
#include "DesignSystem/DSTextLabel.h"
#include "KelvoViews/AI/AICapsuleButton.h"
#include "KelvoViews/ViewKit/DetailLabelButton.h"
#include "KelvoViews/ViewKit/DetailSymbolButton.h"
#include "KelvoViews/ViewKit/FocusHandOver.h"
#include "KelvoViews/ViewKit/GrowingTextEdit.h"
#include "KelvoViews/ViewKit/ReminderDateField.h"

#include <QDateEdit>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace kelvo {

namespace {

constexpr int cardWidth = 380;
constexpr int cardInset = 14;

QLabel *makeLabel(const QString &text, const QFont &font, const DSDynamicColor &color, QWidget *parent)
{
    return new DSTextLabel(text, font, color, parent);
}

DetailLabelButton *makeMenuLabel(const QString &title, const DSDynamicColor &color, QWidget *parent)
{
    auto *button = new DetailLabelButton(title, parent);
    button->setTitleFont(DSFont::caption());
    button->setTitleColor(color);
    return button;
}

// One field row: the symbol, the label and the control, at least 32 px tall,
// with a hairline over its top edge.
class FieldRow final : public QWidget
{
public:
    // The control is moved into the row and takes all the width left by icon and label. Both of
    // those are fixed, so the controls of all rows start at the same x: 16 + 8 + 62 + 8 = 94 px.
    // The reminder notice in the card's constructor repeats this sum; change them together.
    FieldRow(const QString &symbol, const QString &label, QWidget *control, QWidget *parent)
        : QWidget(parent)
    {
        setMinimumHeight(32);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto *icon = new DSSymbolView(symbol, 12, DSColor::textMuted(), this);
        icon->setFixedWidth(16);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        QLabel *text = makeLabel(label, DSFont::caption(), DSColor::textSecondary(), this);
        // Wide enough for "Important" in the desktop's font.
        text->setFixedWidth(62);
        layout->addWidget(text, 0, Qt::AlignVCenter);
        layout->addWidget(control, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, width(), 0.5), DSColor::separator().resolve(dsAppearance(this)));
    }
};

// A tag on the card: "#tag" and a small remove button. A tag the workspace
// knows sits on a tinted capsule in the accent's text colour; a new one in a
// dashed outline.
class CaptureTagChip final : public QWidget
{
public:
    CaptureTagChip(const QString &tag, bool isNew, QWidget *parent)
        : QWidget(parent)
        , m_tag(tag)
        , m_isNew(isNew)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(7, 2, 7, 2);
        layout->setSpacing(3);
        const DSAccent &accent = dsAccent(parent);
        m_text = makeLabel(u'#' + tag, DSFont::caption(), isNew ? DSColor::textSecondary() : accent.textAccent(), this);
        layout->addWidget(m_text);
        m_remove = new DetailSymbolButton(QStringLiteral("xmark"), 8,
            isNew ? DSColor::textSecondary() : accent.textAccent(), AITaskCaptureCard::tr("Remove tag ") + tag, this);
        layout->addWidget(m_remove);
    }

    DetailSymbolButton *removeButton() const { return m_remove; }
    const QString &tag() const { return m_tag; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DSAppearance appearance = dsAppearance(this);
        // Half a pixel in, so the 1 px outline is not cut at the widget's edge; half the height as
        // radius makes the ends full half circles.
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = capsule.height() / 2;
        if (m_isNew) {
            QPen pen(DSColor::cardBorder().resolve(appearance), 1);
            // Measured in pen widths, so 3 px drawn and 3 px left out at width 1.
            pen.setDashPattern({ 3, 3 });
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
        } else {
            QColor fill = dsAccent(this).color().resolve(appearance);
            fill.setAlphaF(0.12f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
        }
        painter.drawRoundedRect(capsule, radius, radius);
    }

private:
    QString m_tag;
    bool m_isNew;
    QLabel *m_text = nullptr;
    DetailSymbolButton *m_remove = nullptr;
};

// A small on/off switch.
class MiniSwitch final : public QAbstractButton
{
public:
    explicit MiniSwitch(QWidget *parent)
        : QAbstractButton(parent)
    {
        // The base class flips a checkable button on a click and emits toggled(), which
        // setChecked() from code does too when the value changes.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

    QSize sizeHint() const override { return { 26, 15 }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DSAppearance appearance = dsAppearance(this);
        // The track is centred in the height and drawn at its fixed 26 × 15, however large the
        // layout makes the widget. Less the half-pixel inset it is 25 × 14, so the radius is 7 and
        // the knob 11 px wide.
        const QRectF track = QRectF(0, (height() - 15) / 2.0, 26, 15).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = track.height() / 2;
        painter.setPen(isChecked() ? Qt::NoPen : QPen(DSColor::separatorStrong().resolve(appearance), 1));
        painter.setBrush(isChecked() ? dsAccent(this).color().resolve(appearance)
                                     : DSColor::cardBackground().resolve(appearance));
        painter.drawRoundedRect(track, radius, radius);
        const qreal knob = track.height() - 3;
        // The knob stays 1.5 px from the track's end on either side: x is 0.5 + 1.5 = 2 when off
        // and 25.5 − 1.5 − 11 = 13 when on.
        const qreal x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
        painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
        if (hasFocus()) {
            painter.setPen(QPen(dsAccent(this).color().resolve(appearance), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
        }
    }
};

} // namespace

// `draft` is taken over as the state being edited. `suggestedReminder` stays as it came, to tell
// whether the draft's reminder is still the suggested one. `now` gives the time the presets count
// from; an empty clock is replaced by the system time, so m_now() can be called without a check.
AITaskCaptureCard::AITaskCaptureCard(QSet<QString> existingTags, QStringList listNames, TaskCaptureDraft draft,
    std::optional<QDateTime> suggestedReminder, QWidget *parent, Clock now, Calendar calendar)
    : QWidget(parent)
    , m_existingTags(std::move(existingTags))
    , m_listNames(std::move(listNames))
    , m_draft(std::move(draft))
    , m_suggestedReminder(std::move(suggestedReminder))
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); }))
    , m_calendar(std::move(calendar))
{
    setFixedWidth(cardWidth);
    setAccessibleName(tr("New task"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(cardInset, cardInset, cardInset, cardInset);
    column->setSpacing(10);
    const DSAccent &accent = dsAccent(parent);

    // The header.
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new DSSymbolView(QStringLiteral("sparkles"), 12, accent.textAccent(), this));
    header->addWidget(makeLabel(tr("New task"), DSFont::system(11, QFont::DemiBold), DSColor::textSecondary(), this));
    header->addStretch(1);
    header->addWidget(makeLabel(tr("enhanced by AI"), DSFont::system(10), DSColor::textSecondary(), this));
    column->addLayout(header);

    // The title.
    m_title = new GrowingTextEdit(1, 3, false, this);
    m_title->setFont(DSFont::system(13, QFont::Medium));
    m_title->setTextColor(DSColor::textPrimary());
    m_title->setPlaceholderText(tr("Task"));
    m_title->setAccessibleName(tr("Task"));
    // Filled before textChanged is connected: the handler below uses m_add, which is created only
    // with the footer.
    m_title->setText(m_draft.title);
    m_title->installEventFilter(this);
    auto *titleBox = new QWidget(this);
    titleBox->setObjectName(QStringLiteral("captureTitleBox"));
    auto *titleLayout = new QVBoxLayout(titleBox);
    titleLayout->setContentsMargins(8, 8, 8, 8);
    titleLayout->addWidget(m_title);
    // A plain QWidget; its rounded background is painted from eventFilter().
    titleBox->installEventFilter(this);
    column->addWidget(titleBox);
    connect(m_title, &QTextEdit::textChanged, this, [this] {
        m_draft.title = m_title->text();
        m_add->setEnabled(canConfirm());
    });

    auto *rows = new QVBoxLayout;
    rows->setSpacing(0);
    column->addLayout(rows);

    // When.
    auto *due = new QWidget(this);
    auto *dueLayout = new QHBoxLayout(due);
    dueLayout->setContentsMargins(0, 0, 0, 0);
    dueLayout->setSpacing(4);
    m_dueField = new QDateEdit(due);
    m_dueField->setCalendarPopup(true);
    m_dueField->setFont(DSFont::caption());
    m_dueField->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    m_dueField->setAccessibleName(tr("Due date"));
    dueLayout->addWidget(m_dueField);
    m_addDate = makeMenuLabel(tr("Add date"), accent.textAccent(), due);
    dueLayout->addWidget(m_addDate);
    dueLayout->addStretch(1);
    m_dueMore = new DetailSymbolButton(QStringLiteral("ellipsis"), 12, DSColor::textMuted(), tr("Due date"), due);
    m_dueMore->setFixedSize(22, 22);
    dueLayout->addWidget(m_dueMore);
    rows->addWidget(addRow(QStringLiteral("calendar"), tr("When"), tr("Due date"), due));
    connect(m_addDate, &QAbstractButton::clicked, this, [this] { popUp(m_addDate, makeDueMenu()); });
    connect(m_dueMore, &QAbstractButton::clicked, this, [this] { popUp(m_dueMore, makeDueMenu()); });
    connect(m_dueField, &QDateEdit::userDateChanged, this, [this](QDate date) {
        // With no due date the hidden field still holds a day, and a change of it must not give
        // the task a date. A date that is set is stored as the start of the picked day in
        // m_calendar.
        if (m_draft.dueDate)
            m_draft.dueDate = m_calendar.startOfDay(date);
    });

    // Remind.
    auto *reminder = new QWidget(this);
    auto *reminderLayout = new QHBoxLayout(reminder);
    reminderLayout->setContentsMargins(0, 0, 0, 0);
    reminderLayout->setSpacing(4);
    auto *reminderField = new ReminderDateField(reminder);
    m_reminderField = reminderField;
    m_reminderField->setCalendarPopup(true);
    m_reminderField->setAccessibleName(tr("Reminder"));
    reminderLayout->addWidget(m_reminderField);
    m_reminderMark = new DSSymbolView(QStringLiteral("sparkles"), 11, accent.textAccent(), reminder);
    m_reminderMark->setToolTip(tr("AI-suggested reminder"));
    m_reminderMark->setAccessibleName(tr("AI-suggested"));
    reminderLayout->addWidget(m_reminderMark);
    m_addReminder = makeMenuLabel(tr("Add reminder"), accent.textAccent(), reminder);
    reminderLayout->addWidget(m_addReminder);
    reminderLayout->addStretch(1);
    m_removeReminder
        = new DetailSymbolButton(QStringLiteral("xmark"), 11, DSColor::textMuted(), tr("Remove reminder"), reminder);
    m_removeReminder->setToolTip(tr("Remove reminder"));
    m_removeReminder->setFixedSize(20, 20);
    reminderLayout->addWidget(m_removeReminder);
    rows->addWidget(addRow(QStringLiteral("bell"), tr("Remind"), tr("Reminder"), reminder));
    // Under the field, lined up with it: the 16 px icon, the 62 px label and
    // the row's two 8 px gaps.
    QLabel *reminderNotice = reminderField->makeNoticeLabel(this);
    reminderNotice->setContentsMargins(16 + 8 + 62 + 8, 0, 0, 6);
    rows->addWidget(reminderNotice);
    connect(m_addReminder, &QAbstractButton::clicked, this, [this] { popUp(m_addReminder, makeReminderMenu()); });
    connect(m_removeReminder, &QAbstractButton::clicked, this, &AITaskCaptureCard::removeReminder);
    connect(m_reminderField, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &value) {
        // The same guard as for the due date. The mark is worked out again after each edit, as it
        // depends on the draft's reminder and the suggested one.
        if (m_draft.reminderDate) {
            m_draft.reminderDate = value;
            m_reminderMark->setVisible(isReminderAISuggested());
        }
    });

    // List.
    auto *list = new QWidget(this);
    auto *listLayout = new QHBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_list = makeMenuLabel(tr("Tasks"), DSColor::textPrimary(), list);
    m_list->setTrailingSymbol(QStringLiteral("chevron.down"));
    m_list->setAccessibleDescription(tr("List"));
    listLayout->addWidget(m_list);
    listLayout->addStretch(1);
    rows->addWidget(addRow(QStringLiteral("list.bullet"), tr("List"), {}, list));
    connect(m_list, &QAbstractButton::clicked, this, [this] { popUp(m_list, makeListMenu()); });

    // Tags: the chips scroll sideways when they do not fit.
    auto *tagsArea = new QScrollArea(this);
    tagsArea->setFrameShape(QFrame::NoFrame);
    tagsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tagsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the area stretch `chips` to its own width, so the trailing stretch of rebuildTags() has
    // room to keep the chips at the left; a longer row keeps its width and scrolls.
    tagsArea->setWidgetResizable(true);
    tagsArea->viewport()->setAutoFillBackground(false);
    tagsArea->setAutoFillBackground(false);
    {
        // The chips lie on the card itself.
        QPalette clear = tagsArea->palette();
        clear.setColor(QPalette::Base, Qt::transparent);
        clear.setColor(QPalette::Window, Qt::transparent);
        tagsArea->setPalette(clear);
    }
    auto *chips = new QWidget(tagsArea);
    chips->setAutoFillBackground(false);
    m_tagChips = new QHBoxLayout(chips);
    m_tagChips->setContentsMargins(0, 4, 0, 4);
    m_tagChips->setSpacing(5);
    tagsArea->setWidget(chips);
    tagsArea->setFixedHeight(chips->sizeHint().height() + 14);
    m_tagsRow = addRow(QStringLiteral("number"), tr("Tags"), {}, tagsArea);
    rows->addWidget(m_tagsRow);

    // Important.
    auto *important = new QWidget(this);
    auto *importantLayout = new QHBoxLayout(important);
    importantLayout->setContentsMargins(0, 0, 0, 0);
    m_important = new MiniSwitch(important);
    m_important->setAccessibleName(tr("Important"));
    // Set before toggled() is connected, so the starting value does not run setImportant().
    m_important->setChecked(m_draft.important);
    importantLayout->addWidget(m_important);
    importantLayout->addStretch(1);
    rows->addWidget(addRow(QStringLiteral("star"), tr("Important"), tr("Important"), important));
    connect(m_important, &QAbstractButton::toggled, this, &AITaskCaptureCard::setImportant);

    // The footer.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(0, 2, 0, 0);
    auto *cancelButton = new QPushButton(tr("Cancel"), this);
    // In a dialog Return could otherwise press Cancel.
    cancelButton->setAutoDefault(false);
    cancelButton->setDefault(false);
    footer->addWidget(cancelButton);
    footer->addStretch(1);
    m_add = new AICapsuleButton(AICapsuleButton::Style::confirm, tr("Add task"), this);
    footer->addWidget(m_add);
    column->addLayout(footer);
    connect(cancelButton, &QPushButton::clicked, this, &AITaskCaptureCard::cancel);
    connect(m_add, &QAbstractButton::clicked, this, &AITaskCaptureCard::confirm);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Works only while the focus is inside the card, so Escape and the Return keys below keep
    // their meaning in the rest of the window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &AITaskCaptureCard::cancel);
    // The main and the keypad key have different codes. The title field's Return goes through
    // eventFilter().
    for (const int key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto *accept = new QShortcut(QKeySequence(key), this);
        accept->setContext(Qt::WidgetWithChildrenShortcut);
        connect(accept, &QShortcut::activated, this, &AITaskCaptureCard::confirm);
    }

    // Last, when the controls exist: this puts the draft's tags, dates and list into the widgets,
    // and the add button starts enabled only if the draft can be confirmed as it came.
    rebuildTags();
    refresh();
    m_add->setEnabled(canConfirm());
}

AITaskCaptureCard::~AITaskCaptureCard() = default;

QWidget *AITaskCaptureCard::addRow(
    const QString &symbol, const QString &label, const QString &accessibleName, QWidget *control)
{
    auto *row = new FieldRow(symbol, label, control, this);
    row->setAccessibleName(accessibleName);
    return row;
}

// Watches two objects, the title field for Return and the box around it for painting. Whatever is
// not the title field is taken for the box and cast to QWidget, so a filter on a further object
// needs its own check.
bool AITaskCaptureCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::KeyPress) {
        // Return confirms; Shift+Return breaks the line.
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only Shift is looked at, so Ctrl+Return confirms too. The key is swallowed even when
        // canConfirm() is false, so no line break slips into the title then.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & Qt::ShiftModifier)) {
            confirm();
            return true;
        }
    }
    if (watched != m_title && event->type() == QEvent::Paint) {
        // The title field's rounded box.
        auto *box = static_cast<QWidget *>(watched);
        QPainter painter(box);
        painter.setRenderHint(QPainter::Antialiasing);
        const DSAppearance appearance = dsAppearance(box);
        QColor fill = DSColor::cardBackground().resolve(appearance);
        // Scales the colour's own alpha instead of replacing it: an opaque colour ends at 0.6, one
        // at 0.5 ends at 0.3.
        fill.setAlphaF(fill.alphaF() * 0.6f);
        painter.setBrush(fill);
        painter.setPen(QPen(DSColor::cardBorder().resolve(appearance), 0.5));
        painter.drawRoundedRect(QRectF(box->rect()).adjusted(0.25, 0.25, -0.25, -0.25), 14, 14);
    }
    return QWidget::eventFilter(watched, event);
}

void AITaskCaptureCard::keyPressEvent(QKeyEvent *event)
{
    // Escape that no child took, also while the card's window is not the
    // active one.
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Menus are built anew for each opening, so they fit the draft of that moment, and delete
// themselves when closed. popup() returns at once; the choice arrives later through the actions.
void AITaskCaptureCard::popUp(QWidget *anchor, QMenu *menu)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// Serves both "Add date" and the ellipsis button. "Remove" is there only when a date is set, which
// is when refresh() shows the second button instead of the first.
QMenu *AITaskCaptureCard::makeDueMenu()
{
    using TaskCaptureDates::DuePreset;
    auto *menu = new QMenu(this);
    const auto item = [this, menu](const QString &title, DuePreset preset) {
        connect(menu->addAction(title), &QAction::triggered, this, [this, preset] { chooseDueDate(preset); });
    };
    item(tr("Today"), DuePreset::today);
    item(tr("Tomorrow"), DuePreset::tomorrow);
    item(tr("This weekend"), DuePreset::thisWeekend);
    item(tr("Next week"), DuePreset::nextWeek);
    if (m_draft.dueDate) {
        menu->addSeparator();
        connect(menu->addAction(tr("Remove")), &QAction::triggered, this, &AITaskCaptureCard::removeDueDate);
    }
    return menu;
}

QMenu *AITaskCaptureCard::makeReminderMenu()
{
    using TaskCaptureDates::ReminderPreset;
    auto *menu = new QMenu(this);
    const auto item = [this, menu](const QString &title, ReminderPreset preset) {
        connect(menu->addAction(title), &QAction::triggered, this, [this, preset] { chooseReminder(preset); });
    };
    item(tr("Later today"), ReminderPreset::laterToday);
    item(tr("Tomorrow morning"), ReminderPreset::tomorrowMorning);
    if (m_draft.dueDate) {
        // The due day as it is now, when the menu opens.
        const QDateTime due = *m_draft.dueDate;
        connect(menu->addAction(tr("On the due day")), &QAction::triggered, this, [this, due] {
            m_draft.reminderDate = TaskCaptureDates::dateAt(9, due, m_calendar);
            refresh();
        });
    }
    return menu;
}

// The first entry stands for no list name. It compares as std::nullopt, so a list that is itself
// called "Tasks" stays a separate entry with its own tick. A draft naming a list that is not in
// m_listNames ticks nothing.
QMenu *AITaskCaptureCard::makeListMenu()
{
    auto *menu = new QMenu(this);
    const auto item = [this, menu](const QString &title, const std::optional<QString> &name) {
        QAction *action = menu->addAction(title);
        action->setCheckable(true);
        action->setChecked(m_draft.listName == name);
        connect(action, &QAction::triggered, this, [this, name] { chooseList(name); });
    };
    item(tr("Tasks"), std::nullopt);
    for (const QString &name : std::as_const(m_listNames))
        item(name, name);
    return menu;
}

QMenu *AITaskCaptureCard::makeTagMenu()
{
    // Child of the card and not of the "Add tag" button, because choosing a tag makes
    // rebuildTags() replace that button while the choice is still being handled.
    auto *menu = new QMenu(this);
    for (const QString &tag : availableTags())
        connect(menu->addAction(u'#' + tag), &QAction::triggered, this, [this, tag] { addTag(tag); });
    return menu;
}

void AITaskCaptureCard::chooseDueDate(TaskCaptureDates::DuePreset preset)
{
    // The clock is read at the choice, not when the menu opens: a menu left open past midnight
    // counts from the new day.
    m_draft.dueDate = TaskCaptureDates::dueDate(preset, m_now(), m_calendar);
    refresh();
}

void AITaskCaptureCard::removeDueDate()
{
    // The reminder stays, even one that was taken from the due day.
    m_draft.dueDate.reset();
    refresh();
}

void AITaskCaptureCard::chooseReminder(TaskCaptureDates::ReminderPreset preset)
{
    m_draft.reminderDate = TaskCaptureDates::reminderDate(preset, m_now(), m_draft.dueDate, m_calendar);
    refresh();
}

void AITaskCaptureCard::removeReminder()
{
    // refresh() then puts "Add reminder" in the field's place and, if the remove button had the
    // keyboard, hands it over.
    m_draft.reminderDate.reset();
    refresh();
}

void AITaskCaptureCard::chooseList(const std::optional<QString> &name)
{
    m_draft.listName = name;
    refresh();
}

void AITaskCaptureCard::addTag(const QString &tag)
{
    m_draft.addTag(tag);
    rebuildTags();
}

void AITaskCaptureCard::removeTag(const QString &tag)
{
    // Called from the chip's own remove button with the `tag` held by that connection. It stays
    // valid because rebuildTags() defers the deletion of the chips.
    m_draft.removeTag(tag);
    rebuildTags();
}

void AITaskCaptureCard::setImportant(bool important)
{
    m_draft.important = important;
    // For a call that does not come from the switch. setChecked() emits toggled() and comes back
    // in here, where the values then match, so it ends after one extra round.
    if (m_important->isChecked() != important)
        m_important->setChecked(important);
}

void AITaskCaptureCard::confirm()
{
    // Checked here and not just at the button, because the Return shortcuts and eventFilter() come
    // in without it.
    if (canConfirm())
        Q_EMIT confirmed(m_draft);
}

void AITaskCaptureCard::cancel()
{
    Q_EMIT cancelled();
}

bool AITaskCaptureCard::isReminderAISuggested() const
{
    return m_draft.isReminderAISuggested(m_suggestedReminder);
}

bool AITaskCaptureCard::showsTagsRow() const
{
    // Shown with no tag on the draft when the workspace has some, and with no known tags when the
    // draft brings its own; hidden only if both are empty.
    return !m_existingTags.isEmpty() || !m_draft.tags.isEmpty();
}

void AITaskCaptureCard::refresh()
{
    // Each row's field and its "Add" button stand in each other's place:
    // the field (the first of `shown`) or the button takes the keyboard from
    // what goes (a date chosen from "Add date", a reminder removed by its
    // button), holding its value by then.
    const auto standIn = [](const QList<QWidget *> &shown, const QList<QWidget *> &going) {
        // Shown first, hidden after: only a visible widget can take the keyboard. first() needs
        // `shown` to hold a widget, as the lists passed below do.
        for (QWidget *widget : shown)
            widget->setVisible(true);
        for (QWidget *widget : going)
            setVisibleHandingOverFocus(widget, false, shown.first());
    };
    const bool hasDue = m_draft.dueDate.has_value();
    {
        // Without it setDate() would run the change handler, which writes to the draft; filling
        // the field must leave the draft alone. With no due date the field holds today.
        const QSignalBlocker block(m_dueField);
        m_dueField->setDate(m_calendar.localDate(hasDue ? *m_draft.dueDate : m_now()));
    }
    const QList<QWidget *> dueControls { m_dueField, m_dueMore };
    if (hasDue)
        standIn(dueControls, { m_addDate });
    else
        standIn({ m_addDate }, dueControls);

    const bool hasReminder = m_draft.reminderDate.has_value();
    {
        const QSignalBlocker block(m_reminderField);
        // With no reminder the hidden field gets a value worked out from m_now(), which does not
        // go into the draft.
        m_reminderField->setDateTime(hasReminder ? *m_draft.reminderDate
                                                 : TaskCaptureDates::dateAt(9,
                                                       TaskCaptureDates::startOfDay(1, m_now(), m_calendar), m_calendar));
    }
    const QList<QWidget *> reminderControls { m_reminderField, m_removeReminder };
    if (hasReminder)
        standIn(reminderControls, { m_addReminder });
    else
        standIn({ m_addReminder }, reminderControls);
    // Needed although the change handler does the same: the handler was blocked above, and it
    // skips a draft without a reminder.
    m_reminderMark->setVisible(isReminderAISuggested());

    m_list->setTitle(m_draft.listName.value_or(tr("Tasks")));
}

void AITaskCaptureCard::rebuildTags()
{
    // The keyboard on a chip, or on "Add tag", stays in the row: on the same
    // chip or button as made anew, else on the chip that takes the removed
    // one's place (the one before it at the end), else on "Add tag" (on the
    // last chip when no tag is left to add), else in the title. The row
    // holds it meanwhile, so that it does not run on down the card as the
    // chips go.
    QWidget *chips = m_tagChips->parentWidget();
    // The window's focus widget, not the application's, so the place in the row is kept also while
    // the window is not the active one.
    QWidget *focus = window()->focusWidget();
    const bool hadFocus = focus && chips->isAncestorOf(focus);
    qsizetype focusedChip = -1; // among the chips shown before
    QString focusedTag;
    if (hadFocus) {
        for (int index = 0; index < m_tagChips->count(); ++index) {
            // Chips come first in the layout, so the layout's index is also the chip's. The "Add
            // tag" button and the stretch give null here; with the keyboard on that button
            // focusedChip stays -1.
            auto *chip = dynamic_cast<CaptureTagChip *>(m_tagChips->itemAt(index)->widget());
            if (chip && chip->isAncestorOf(focus)) {
                focusedChip = index;
                focusedTag = chip->tag();
            }
        }
        chips->setFocus(Qt::OtherFocusReason);
    }
    while (QLayoutItem *item = m_tagChips->takeAt(0)) {
        // A chip may be the sender of the click that got here.
        if (QWidget *widget = item->widget()) {
            // Hidden now, as the deletion waits for the event loop and the old chips would
            // otherwise show among the new.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller; deleting it does not delete the widget.
        delete item;
    }
    QStringList shown;
    QList<CaptureTagChip *> made;
    for (const QString &tag : std::as_const(m_draft.tags)) {
        if (shown.contains(tag))
            continue; // one chip per text; removing it removes every copy
        shown.append(tag);
        auto *chip = new CaptureTagChip(tag, m_draft.newTags.contains(tag), chips);
        connect(chip->removeButton(), &QAbstractButton::clicked, this, [this, tag] { removeTag(tag); });
        m_tagChips->addWidget(chip);
        made.append(chip);
    }
    DetailSymbolButton *add = nullptr;
    // No button without tags to offer, so makeTagMenu() does not open empty.
    if (!availableTags().isEmpty()) {
        add = new DetailSymbolButton(QStringLiteral("plus"), 11, DSColor::textMuted(), tr("Add tag"), chips);
        add->setFixedSize(20, 20);
        connect(add, &QAbstractButton::clicked, this, [this, add] { popUp(add, makeTagMenu()); });
        m_tagChips->addWidget(add);
    }
    // The loop above took the old stretch out too.
    m_tagChips->addStretch(1);
    m_tagsRow->setVisible(showsTagsRow());

    if (!hadFocus)
        return;
    // Holds when the keyboard was on the "Add tag" button or when no chip is left.
    QWidget *taker = add ? add : made.isEmpty() ? nullptr : made.last()->removeButton();
    if (focusedChip >= 0 && !made.isEmpty()) {
        // With chips a, b, c and the keyboard on b, removing b gives index -1, so min(1, 1) picks
        // c, now in b's place. Removing c with the keyboard on it gives min(2, 1) and picks b. A
        // tag that is still there is found by its text.
        const qsizetype same = shown.indexOf(focusedTag);
        taker = made.at(same >= 0 ? same : std::min(focusedChip, made.size() - 1))->removeButton();
    }
    if (taker)
        taker->setFocus(Qt::OtherFocusReason);
    else
        m_title->setFocus(Qt::OtherFocusReason);
}

} // namespace kelvo
