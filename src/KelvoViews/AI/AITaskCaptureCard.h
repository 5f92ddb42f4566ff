#pragma once

#include "KelvoState/Workspace/TaskCaptureDates.h"
#include "KelvoState/Workspace/TaskCaptureDraft.h"
#include "PersistenceKit/Calendar.h"

#include <QWidget>
#include <functional>

class QAbstractButton;
class QDateEdit;
class QDateTimeEdit;
class QHBoxLayout;
class QMenu;
class QScrollArea;

namespace kelvo {

class DSSymbolView;
class DetailLabelButton;
class DetailSymbolButton;
class GrowingTextEdit;

// The card on which the user corrects the task the AI read from a typed
// capture, then confirms or cancels it: a title field (one to three lines),
// the due date, reminder, list, tags and importance rows, "Cancel" (Escape)
// and "Add task" (Return; enabled while the title holds more than blanks and
// tabs).
//
// The card edits its own copy of the draft and nothing else: it saves
// nothing, calls no AI and never closes itself. confirmed() hands over the
// draft as edited (the title as typed); cancelled() asks to drop it. Closing
// the card is the caller's in both cases.
//
// Dates are worked out with `now()` and `calendar` when a menu item is
// chosen. A due date the card sets is always the start of a day; the reminder
// is marked as AI-suggested while it is the very instant `suggestedReminder`
// gave. Tags are added only from `existingTags`; a tag the workspace does not
// know yet (the draft's newTags) is drawn with a dashed outline. Main thread
// only.
class AITaskCaptureCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AITaskCaptureCard)

public:
    using Clock = std::function<QDateTime()>;

    AITaskCaptureCard(QSet<QString> existingTags, QStringList listNames, TaskCaptureDraft draft,
        std::optional<QDateTime> suggestedReminder, QWidget *parent = nullptr, Clock now = {},
        Calendar calendar = Calendar::current());
    ~AITaskCaptureCard() override;

    const TaskCaptureDraft &draft() const { return m_draft; }

    // The menu items, as the rows' menus run them.
    void chooseDueDate(TaskCaptureDates::DuePreset preset);
    void removeDueDate();
    void chooseReminder(TaskCaptureDates::ReminderPreset preset);
    void removeReminder();
    void chooseList(const std::optional<QString> &name);
    void addTag(const QString &tag);
    void removeTag(const QString &tag);
    void setImportant(bool important);
    // "Add task" and Escape.
    void confirm();
    void cancel();

    // What is shown, for the views that host the card and for tests.
    bool isReminderAISuggested() const;
    bool showsTagsRow() const;
    // The "Add tag" menu's tags; the menu is absent when this is empty.
    QStringList availableTags() const { return m_draft.availableTags(m_existingTags); }
    bool canConfirm() const { return m_draft.canConfirm(); }
    // The menus as they are about to open (made anew each time; the caller
    // owns them).
    QMenu *makeDueMenu();
    QMenu *makeReminderMenu();
    QMenu *makeListMenu();
    QMenu *makeTagMenu();
    GrowingTextEdit *titleField() const { return m_title; }
    QDateEdit *dueField() const { return m_dueField; }
    QDateTimeEdit *reminderField() const { return m_reminderField; }
    QAbstractButton *addButton() const { return m_add; }
    QWidget *tagsRow() const { return m_tagsRow; }

Q_SIGNALS:
    void confirmed(const kelvo::TaskCaptureDraft &draft);
    void cancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *addRow(const QString &symbol, const QString &label, const QString &accessibleName, QWidget *control);
    void popUp(QWidget *anchor, QMenu *menu);
    void refresh();
    void rebuildTags();

    QSet<QString> m_existingTags;
    QStringList m_listNames;
    TaskCaptureDraft m_draft;
    std::optional<QDateTime> m_suggestedReminder;
    Clock m_now;
    Calendar m_calendar;

    GrowingTextEdit *m_title = nullptr;
    QDateEdit *m_dueField = nullptr;
    DetailSymbolButton *m_dueMore = nullptr;
    DetailLabelButton *m_addDate = nullptr;
    QDateTimeEdit *m_reminderField = nullptr;
    DSSymbolView *m_reminderMark = nullptr;
    DetailSymbolButton *m_removeReminder = nullptr;
    DetailLabelButton *m_addReminder = nullptr;
    DetailLabelButton *m_list = nullptr;
    QWidget *m_tagsRow = nullptr;
    QHBoxLayout *m_tagChips = nullptr;
    QAbstractButton *m_important = nullptr;
    QAbstractButton *m_add = nullptr;
};

} // namespace kelvo
