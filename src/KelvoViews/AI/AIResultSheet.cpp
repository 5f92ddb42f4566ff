/*
 * Lays out one AI result for review and, on confirmation, hands the chosen parts to the workspace.
 * The constructor creates the frame, lets std::visit pick the builder for the result's kind and
 * then sets the confirm button from the selection the builder filled. Toggles and chips change
 * m_selectedTaskIDs and m_selectedTags, and updateConfirm() follows each change. confirm() filters
 * the kept result by these sets, so the tasks, tags and drawing text it hands over come from
 * m_result and not from the widgets.
 */
#include "KelvoViews/AI/AIResultSheet.h"

#include "DesignSystem/DSColor.h"
#include "DesignSystem/DSFont.h"
#include "DesignSystem/DSTextLabel.h"
#include "KelvoViews/AI/AISheetScaffold.h"
#include "KelvoViews/AI/AITagChip.h"
#include "KelvoViews/AI/AITextCard.h"
#include "KelvoViews/AI/AIToggleList.h"
#include "KelvoState/Workspace/WorkspaceState.h"
#include "MarkdownEditor/core/Overloaded.h"
#include "PersistenceKit/TaskDaySections.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace kelvo {

namespace {

// Text shown as it stands, selectable, in a card that grows with the text up
// to `maximumHeight` and scrolls beyond it.
AITextCard *textBox(const QString &text, const DSDynamicColor &color, int maximumHeight, QWidget *parent)
{
    auto *label = new DSTextLabel(text, DSFont::body(), color);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return new AITextCard(label, AITextCard::Height::atMost, maximumHeight, AITextCard::Scrolling::wholeCard, parent);
}

// A heading, upper-cased by the rules of the default locale, over a card that grows to 150 px at
// most, so a long text scrolls in its card and does not stretch the sheet.
QWidget *section(const QString &title, const QString &text, const DSDynamicColor &color, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new DSTextLabel(
        QLocale().toUpper(title), DSFont::system(10, QFont::DemiBold), DSColor::textSecondary(), widget));
    layout->addWidget(textBox(text, color, 150, widget));
    return widget;
}

// One lambda per alternative and no catch-all: a kind added to the variant does not compile until
// it gets a width here, and the same goes for the other visits over it.
int sheetWidth(const AIController::AIResult::Kind &kind)
{
    return std::visit(Overloaded {
                          [](const AITransformPreview &) { return 520; },
                          [](const QList<ExtractedTask> &) { return 440; },
                          [](const QStringList &) { return 340; },
                          [](const BrainDump &) { return 460; },
                      },
        kind);
}

QString sheetTitle(const AIController::AIResult::Kind &kind)
{
    return std::visit(Overloaded {
                          [](const AITransformPreview &preview) { return title(preview.transform); },
                          [](const QList<ExtractedTask> &) { return AIResultSheet::tr("Tasks found in this note"); },
                          [](const QStringList &) { return AIResultSheet::tr("Suggested tags"); },
                          [](const BrainDump &) { return AIResultSheet::tr("Drawing → Text"); },
                      },
        kind);
}

std::optional<QString> sheetDescription(const AIController::AIResult::Kind &kind)
{
    // A transform has none, and the frame then leaves the label out altogether.
    return std::visit(
        Overloaded {
            [](const AITransformPreview &) { return std::optional<QString>(); },
            [](const QList<ExtractedTask> &) {
                return std::optional<QString>(AIResultSheet::tr(
                    "Confirmed tasks are added to the end of the note as linked task blocks."));
            },
            [](const QStringList &) {
                return std::optional<QString>(AIResultSheet::tr(
                    "Your existing #tags are preferred; new ones are suggested from the content when they fit "
                    "better."));
            },
            [](const BrainDump &) {
                return std::optional<QString>(
                    AIResultSheet::tr("Reviewed text is appended to the note; the drawing stays untouched."));
            },
        },
        kind);
}

// Ids alone tell tasks apart here, so they must differ within one result.
QSet<QUuid> taskIDs(const QList<ExtractedTask> &tasks)
{
    QSet<QUuid> ids;
    for (const ExtractedTask &task : tasks)
        ids.insert(task.id);
    return ids;
}

// Walks the tasks, not the set, because a QSet has no fixed order: with A, B, C found and {C, A}
// ticked, the result is A, C.
QList<ExtractedTask> chosenTasks(const QList<ExtractedTask> &tasks, const QSet<QUuid> &selected)
{
    QList<ExtractedTask> chosen;
    for (const ExtractedTask &task : tasks) {
        if (selected.contains(task.id))
            chosen.append(task);
    }
    return chosen;
}

} // namespace

AIResultSheet::AIResultSheet(const AIController::AIResult &result, WorkspaceState &workspace, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_result(result)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new AISheetScaffold(sheetTitle(result.kind), sheetDescription(result.kind), sheetWidth(result.kind), this);
    layout->addWidget(m_frame);

    // The builders need m_frame, and updateConfirm() below needs the selection they fill, so the
    // three steps keep this order. The builders read m_result, the sheet's own copy, and not the
    // argument.
    std::visit(Overloaded {
                   [this](const AITransformPreview &preview) { buildTransform(preview); },
                   [this](const QList<ExtractedTask> &tasks) { buildExtractedTasks(tasks); },
                   [this](const QStringList &tags) { buildTags(tags); },
                   [this](const BrainDump &dump) { buildDrawing(dump); },
               },
        m_result.kind);
    updateConfirm();

    connect(m_frame, &AISheetScaffold::cancelled, this, &AIResultSheet::cancel);
    connect(m_frame, &AISheetScaffold::confirmed, this, &AIResultSheet::confirm);
    connect(m_frame, &AISheetScaffold::secondaryTriggered, this, &AIResultSheet::copySuggestion);
}

AIResultSheet::~AIResultSheet() = default;

QString AIResultSheet::addTasksTitle(qsizetype count)
{
    // The program ships no translations, so Qt's plural forms (%n) would keep
    // "Task(s)"; the two English forms are chosen here.
    return count == 1 ? tr("Add 1 Task") : tr("Add %1 Tasks").arg(count);
}

QString AIResultSheet::addTagsTitle(qsizetype count)
{
    // Zero takes the plural, "Add 0 Tags"; updateConfirm() disables the button at that count.
    return count == 1 ? tr("Add 1 Tag") : tr("Add %1 Tags").arg(count);
}

std::optional<QString> AIResultSheet::dueDetail(const ExtractedTask &task, const QLocale &locale)
{
    const std::optional<QDateTime> due = task.parsedDueDate();
    if (!due)
        return std::nullopt;
    // Only the day is shown; the time of the due date is dropped here.
    return TaskDaySections::dayAndAbbreviatedMonth(due->date(), locale);
}

void AIResultSheet::buildTransform(const AITransformPreview &preview)
{
    // The text to compare with sits in either alternative of the target: the selected text for a
    // selection, the stored original for a whole document.
    const QString original = std::visit(Overloaded {
                                            [](const EditorSelection &selection) { return selection.text; },
                                            [](const AITransformPreview::WholeDocument &whole) { return whole.original; },
                                        },
        preview.target);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AISheetScaffold::spacing);
    layout->addWidget(section(tr("Original"), original, DSColor::textSecondary(), content));
    layout->addWidget(section(tr("Suggestion"), preview.result, DSColor::textPrimary(), content));
    m_frame->setContent(content);
    // Shows the frame's secondary button, which starts hidden. The other layouts leave it so, and
    // copySuggestion() is wired to it.
    m_frame->setSecondaryTitle(tr("Copy"));
}

// Shared by the found tasks and the drawing layouts. Ticks all tasks, keeps their ids in
// m_selectedTaskIDs and from then on replaces that set with whatever the list reports.
AIToggleList *AIResultSheet::makeTaskList(const QList<ExtractedTask> &tasks, QWidget *parent)
{
    QList<AIToggleRow> rows;
    const QLocale locale;
    for (const ExtractedTask &task : tasks)
        rows.append({ task.id, task.title, dueDetail(task, locale) });
    auto *list = new AIToggleList(rows, parent);
    m_selectedTaskIDs = taskIDs(tasks);
    // Set before the connection below, so that the first ticks do not run updateConfirm() while
    // the sheet is still being built; the constructor calls it once at the end.
    list->setSelectedIDs(m_selectedTaskIDs);
    connect(list, &AIToggleList::selectedIDsChanged, this, [this](const QSet<QUuid> &ids) {
        m_selectedTaskIDs = ids;
        updateConfirm();
    });
    return list;
}

void AIResultSheet::buildExtractedTasks(const QList<ExtractedTask> &tasks)
{
    // No parent yet: setContent() makes the frame its parent.
    m_taskList = makeTaskList(tasks, nullptr);
    m_frame->setContent(m_taskList);
}

void AIResultSheet::buildTags(const QStringList &tags)
{
    // One row that neither wraps nor scrolls; the frame keeps its width and
    // cuts off what does not fit.
    auto *row = new QWidget;
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const QString &tag : tags) {
        // The set holds a repeated tag once while each copy gets its chip: a, b, a makes three
        // chips and "Add 2 Tags".
        m_selectedTags.insert(tag);
        auto *chip = new AITagChip(tag, true, row);
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            // remove() tells whether the tag was there, which makes this pair of lines a toggle.
            if (!m_selectedTags.remove(chip->tag()))
                m_selectedTags.insert(chip->tag());
            // Every chip is set again, not just the clicked one, so that two chips of the same tag
            // stay alike: a click on either a in a, b, a clears both and leaves "Add 1 Tag".
            for (AITagChip *each : std::as_const(m_tagChips))
                each->setSelected(m_selectedTags.contains(each->tag()));
            updateConfirm();
        });
        m_tagChips.append(chip);
        layout->addWidget(chip, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    m_frame->setContent(row);
}

void AIResultSheet::buildDrawing(const BrainDump &dump)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AISheetScaffold::spacing);
    auto *title = new DSTextLabel(dump.title, DSFont::system(13, QFont::DemiBold), DSColor::textPrimary(), content);
    title->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(textBox(dump.markdown, DSColor::textSecondary(), 180, content));
    // Without tasks the list stays null and the selection empty; confirm() then hands over the
    // text with an empty list.
    if (!dump.tasks.isEmpty()) {
        auto *intro = new DSTextLabel(tr("Suggested tasks — confirmed ones are linked to the note:"),
            DSFont::caption(), DSColor::textSecondary(), content);
        intro->setWordWrap(true);
        layout->addWidget(intro);
        m_taskList = makeTaskList(dump.tasks, content);
        layout->addWidget(m_taskList);
    }
    m_frame->setContent(content);
}

// Only the found tasks and the tags need a selection. A transform has nothing to pick, and a
// drawing's text can be appended with no task ticked, so these two leave the button enabled.
void AIResultSheet::updateConfirm()
{
    std::visit(Overloaded {
                   [this](const AITransformPreview &) { m_frame->setConfirmTitle(tr("Replace")); },
                   [this](const QList<ExtractedTask> &) {
                       m_frame->setConfirmTitle(addTasksTitle(m_selectedTaskIDs.size()));
                       m_frame->setConfirmDisabled(m_selectedTaskIDs.isEmpty());
                   },
                   [this](const QStringList &) {
                       m_frame->setConfirmTitle(addTagsTitle(m_selectedTags.size()));
                       m_frame->setConfirmDisabled(m_selectedTags.isEmpty());
                   },
                   [this](const BrainDump &) { m_frame->setConfirmTitle(tr("Append to Note")); },
               },
        m_result.kind);
}

void AIResultSheet::cancel()
{
    m_workspace.ai()->setResult(std::nullopt);
}

void AIResultSheet::confirm()
{
    // Clearing the result closes the sheet: everything the workspace is
    // handed is taken before that.
    WorkspaceState &workspace = m_workspace;
    AIController &ai = *workspace.ai();
    // A copy, like `chosen` below: `tasks`, `tags` and `dump` refer into m_result and so must not
    // be read once setResult() has closed the sheet. For the same reason the controller is held in
    // a local.
    const std::optional<QUuid> target = m_result.targetNoteID;
    // The transform is left whole to the controller, which gets no arguments; the other three
    // clear the result here first and then call the bridge.
    std::visit(Overloaded {
                   [&](const AITransformPreview &) { ai.applyTransform(); },
                   [&](const QList<ExtractedTask> &tasks) {
                       const QList<ExtractedTask> chosen = chosenTasks(tasks, m_selectedTaskIDs);
                       ai.setResult(std::nullopt);
                       ai.workspaceBridge().insertExtractedTasks(chosen, target);
                   },
                   [&](const QStringList &tags) {
                       QStringList chosen;
                       for (const QString &tag : tags) {
                           // Goes through the tags in the order suggested and takes a repeated one
                           // once: a, b, a with both selected gives a, b.
                           if (m_selectedTags.contains(tag) && !chosen.contains(tag))
                               chosen.append(tag);
                       }
                       ai.setResult(std::nullopt);
                       ai.workspaceBridge().insertSuggestedTags(chosen, target);
                   },
                   [&](const BrainDump &dump) {
                       const QList<ExtractedTask> chosen = chosenTasks(dump.tasks, m_selectedTaskIDs);
                       const QString markdown = dump.markdown;
                       ai.setResult(std::nullopt);
                       ai.workspaceBridge().appendDrawingConversion(markdown, chosen, target);
                   },
               },
        m_result.kind);
}

void AIResultSheet::copySuggestion()
{
    // Null for the other three kinds, which have no suggestion to copy.
    const auto *preview = std::get_if<AITransformPreview>(&m_result.kind);
    if (!preview)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(preview->result);
}

} // namespace kelvo
