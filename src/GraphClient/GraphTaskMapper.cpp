/*
 * Translates tasks between the store's records and Microsoft Graph's transfer objects, in both
 * directions. Outgoing, a task becomes a payload whose dates carry a zone name that Graph accepts.
 * Incoming, either Graph's version is written over the task, its steps and its attachments, or a
 * three-way merge keeps what the user changed since the last agreed snapshot. That snapshot
 * travels as JSON and uses the same field forms as the task, so the two can be compared directly.
 * The mapper holds just a calendar, a clock and a hash seed, all fixed at construction; results go
 * into the task passed in or into the return value.
 */
#include "GraphClient/GraphTaskMapper.h"

#include "GraphClient/ContentHasher.h"
#include "GraphClient/GraphHtmlText.h"
#include "PersistenceKit/Logging.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/SafeFileName.h"
#include "PersistenceKit/TaskAttachment.h"
#include "PersistenceKit/TaskList.h"
#include "PersistenceKit/TaskStep.h"
#include "PersistenceKit/TodoTask.h"
#include "PersistenceKit/UuidString.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string>

namespace kelvo {

namespace {

// Both words serve both directions: makePayload writes them and apply compares against them, so
// changing one changes what is sent and what is recognised.
const QString completedStatus = QStringLiteral("completed");
const QString highImportance = QStringLiteral("high");

QString formatLocal(const QDateTime &local, const QString &pattern)
{
    // The C locale keeps the digits and the layout the same whatever language the user's system
    // runs in.
    return QLocale::c().toString(local, pattern);
}

icu::UnicodeString icuText(const QByteArray &text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.constData(), int32_t(text.size())));
}

QByteArray fromICU(const icu::UnicodeString &text)
{
    std::string utf8;
    // toUTF8String appends to its argument, so the string has to start empty.
    text.toUTF8String(utf8);
    return QByteArray::fromStdString(utf8);
}

// The Windows name CLDR gives an IANA zone; empty when it has none. ICU's
// data keys the names by CLDR's canonical ids ("Asia/Calcutta" for
// "Asia/Kolkata"), so the id is made canonical first.
QByteArray windowsZoneName(const QByteArray &ianaID)
{
    // ICU calls return at once when the status they are given already holds a failure, so it must
    // start as U_ZERO_ERROR. The second call below can reuse it because a failure has returned by
    // then.
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    UBool isSystemID = false;
    icu::TimeZone::getCanonicalID(icuText(ianaID), canonical, isSystemID, status);
    // ICU also accepts custom ids such as "GMT+5:30" and reports them as not being system ids.
    // They have no entry in the table of Windows names, so they end here.
    if (U_FAILURE(status) || !isSystemID)
        return {};
    icu::UnicodeString windows;
    icu::TimeZone::getWindowsID(canonical, windows, status);
    // A zone without a Windows name is not an error for ICU: the status stays good and the name is
    // empty, so both have to be tested.
    if (U_FAILURE(status) || windows.isEmpty())
        return {};
    return fromICU(windows);
}

// The zone a Windows name stands for (its default IANA zone); invalid for a
// name that is not one. ICU's table helps where Qt's lacks a newer name.
QTimeZone windowsZone(const QByteArray &windowsID)
{
    QByteArray ianaID = QTimeZone::windowsIdToDefaultIanaId(windowsID);
    if (ianaID.isEmpty()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString id;
        // The null region asks for the zone that stands for the Windows name worldwide, not for
        // one country's.
        icu::TimeZone::getIDForWindowsID(icuText(windowsID), nullptr, id, status);
        if (U_FAILURE(status) || id.isEmpty())
            return {};
        ianaID = fromICU(id);
    }
    // The zone is still invalid when the system's data does not hold the id, so callers test
    // isValid() before they use it.
    return QTimeZone(ianaID);
}

// Tries the id as the system lists it, then as a Windows name, then as an alias the list leaves
// out. A name that none of these recognises reads as UTC, so a date with an odd zone is still
// parsed instead of being dropped.
QTimeZone zoneNamed(const QString &identifier)
{
    const QByteArray id = identifier.toUtf8();
    if (QTimeZone::isTimeZoneIdAvailable(id))
        return QTimeZone(id);
    // Graph names zones the Windows way ("Mountain Standard Time") as often
    // as the IANA way. The default zone of a Windows name is often an alias
    // that the system's list of zones leaves out ("Asia/Calcutta") but its
    // data holds.
    if (const QTimeZone windows = windowsZone(id); windows.isValid())
        return windows;
    if (const QTimeZone alias(id); alias.isValid())
        return alias;
    return QTimeZone::utc();
}

// The whole hours of a UTC offset, rounded down: -9:30 is -10.
int wholeHoursBelow(int offsetSeconds)
{
    // C++ division rounds toward zero, which is wrong below it: -34200 seconds gives -9 with
    // remainder -1800, so one more hour comes off and the result is -10. For 19800 seconds (+5:30)
    // the remainder is positive and 5 stands.
    const int hours = offsetSeconds / 3600;
    return offsetSeconds % 3600 < 0 ? hours - 1 : hours;
}

quint64 launchHashSeed()
{
    // Drawn once per process and then reused, so default-built mappers agree with each other
    // during one run, but their hashes mean nothing to the next run.
    static const quint64 seed = QRandomGenerator::system()->generate64();
    return seed;
}

// Removes a step or attachment from its task for good: deleted from the store
// when it is in one (the context clears the task's list), else only unlinked.
template<typename Record>
void discard(Record *record)
{
    // The cast yields null for a record without a context, which leads to the branch that just
    // unlinks it.
    if (auto *context = dynamic_cast<ModelContext *>(record->modelContext()))
        context->deleteRecord(record);
    else
        record->setTask(nullptr);
}

bool canAdopt(const TodoTask &task, const char *operation)
{
    // adoptStep and adoptAttachment hold their new record in a local shared_ptr that ends with the
    // function, so the record needs another owner by then. A task outside the store is therefore
    // turned down: the caller skips the item and the log names the operation.
    if (task.modelContext())
        return true;
    qCCritical(syncLog, "%s needs a task that is in the store", operation);
    return false;
}

// A step for Graph's checklist item, at `order`.
void adoptStep(const GraphChecklistItemDTO &item, qint64 order, TodoTask &task)
{
    auto step = std::make_shared<TaskStep>(item.displayName.value_or(QString()), order);
    // isChecked is optional, and comparing it with true makes a missing value count as unchecked.
    step->setIsCompleted(item.isChecked == true);
    step->setGraphID(item.id);
    step->setTask(&task);
}

// An attachment for Graph's, with its bytes: named by Graph's name reduced
// to one safe path component.
void adoptAttachment(const GraphAttachmentDTO &item, const QByteArray &bytes, TodoTask &task)
{
    // Graph's name is outside input and may hold path separators or nothing usable. When no
    // component can be made of it, the attachment is called "Attachment".
    const QString name
        = safePathComponent(item.name.value_or(QString())).value_or(QStringLiteral("Attachment"));
    // The prefix test is case-sensitive, and a missing content type counts as a plain file.
    const AssetKind kind
        = item.contentType && item.contentType->startsWith(u"image/") ? AssetKind::image : AssetKind::file;
    auto attachment = std::make_shared<TaskAttachment>(name, kind, bytes);
    attachment->setGraphID(item.id);
    attachment->setTask(&task);
}

} // namespace

GraphTaskMapper::GraphTaskMapper()
    : GraphTaskMapper(Calendar::current(), [] { return QDateTime::currentDateTimeUtc(); }, launchHashSeed())
{ }

// Taking the clock and the seed as arguments makes the "now" fallbacks and the content hashes
// repeatable when a caller passes fixed ones.
GraphTaskMapper::GraphTaskMapper(Calendar calendar, std::function<QDateTime()> now, quint64 hashSeed)
    : m_calendar(std::move(calendar))
    , m_now(std::move(now))
    , m_hashSeed(hashSeed)
{ }

GraphTaskPayload GraphTaskMapper::makePayload(const TodoTask &task) const
{
    GraphTaskPayload payload;
    payload.title = task.title();
    payload.bodyContent = task.noteText();
    // The task knows just done or not done, so an open task goes out as "notStarted". In the other
    // direction apply reads every status except "completed" as open.
    payload.status = task.isCompleted() ? completedStatus : QStringLiteral("notStarted");
    payload.importance = task.isImportant() ? highImportance : QStringLiteral("normal");
    if (const std::optional<QDateTime> due = task.dueDate())
        payload.dueDateTime = graphDueDate(*due);
    if (const std::optional<QDateTime> reminder = task.reminderDate())
        payload.reminderDateTime = graphReminderDate(*reminder);
    // Derived from the same optional as reminderDateTime, so the flag and the date cannot
    // disagree. apply relies on the flag and ignores a reminder date that comes without it.
    payload.isReminderOn = task.reminderDate().has_value();
    payload.recurrence = payloadRecurrence(task);
    payload.explicitNulls = true;
    return payload;
}

GraphDateTimeTimeZone GraphTaskMapper::graphDueDate(const QDateTime &date) const
{
    // The user's day is the half-open span from start to end. The end is the start of the next
    // calendar day and not start plus 24 hours, because a day with a clock change lasts 23 or 25
    // hours.
    const QDate day = m_calendar.localDate(date);
    const QDateTime start = m_calendar.startOfDay(day);
    const QDateTime end = m_calendar.startOfDay(day.addDays(1));
    // Graph keeps a due date as the day's midnight in the zone it is written
    // in, converted to UTC, and drops the time of a written value; the user's
    // apps show the day on which that instant falls in the user's zone. So the
    // day goes out at midnight under a Windows name (the form every Graph
    // endpoint takes) whose midnight falls within the user's day.
    const auto keepsTheDay = [&](const QByteArray &windowsID, QDate written) {
        const QTimeZone zone = windowsZone(windowsID);
        if (!zone.isValid())
            return false;
        // Tests a candidate by computing the instant its midnight really is under that zone's
        // rules on that date. An instant equal to the end already belongs to the next day and is
        // refused.
        const QDateTime midnight = Calendar(zone, QLocale::c()).startOfDay(written);
        return midnight >= start && midnight < end;
    };
    const auto midnightOf = [](QDate written) -> QString {
        return QLocale::c().toString(written, QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00");
    };
    // The usual way out: a user in Europe/Berlin gets the plain date at T00:00:00 under "W. Europe
    // Standard Time". The check is still needed because a Windows name stands for one default
    // zone, whose rules may differ from the user's own zone on this date.
    if (const QByteArray own = windowsZoneName(m_calendar.timeZone().id()); !own.isEmpty() && keepsTheDay(own, day))
        return { midnightOf(day), QString::fromLatin1(own) };
    // A zone without a Windows name (or one whose name follows other rules on
    // this day): the Windows zone of a fixed offset at or just below the
    // user's offset at the start of the day, whose midnight falls within the
    // first hour of the user's day. West of the last such zone (UTC-12) the
    // next day's midnight a day's offset further east is the same instant.
    const int offsetHours = wholeHoursBelow(m_calendar.timeZone().offsetFromUtc(start));
    // Goes west one hour at a time from the nearest offset, and the first zone that passes wins.
    // With a user at +10:30 the first try is +10, whose midnight comes half an hour into the
    // user's day. Each further step would move it an hour later.
    for (int below = 0; below < 24; ++below) {
        int hours = offsetHours - below;
        QDate written = day;
        // Past -12 the same instant is named from the other side of the date line. For example -13
        // becomes +11 with the next day's date: both midnights fall at 13:00 UTC on the user's
        // date.
        if (hours < -12) {
            hours += 24;
            written = day.addDays(1);
        }
        // The Etc zones end at "Etc/GMT-14", so a larger hour has no name to try. The loop goes on
        // because a lower hour may have one.
        if (hours > 14)
            continue;
        // The Etc zones count the other way: "Etc/GMT-5" is five hours east.
        const QByteArray fixed = QByteArrayLiteral("Etc/GMT")
            + (hours == 0 ? QByteArray() : (hours > 0 ? "-" : "+") + QByteArray::number(std::abs(hours)));
        // The fixed offset is turned into a Windows name and back into a zone by the check, and
        // that zone may keep other rules than the Etc zone it came from. So having a name is not
        // enough; its midnight is tested again.
        if (const QByteArray windows = windowsZoneName(fixed); !windows.isEmpty() && keepsTheDay(windows, written))
            return { midnightOf(written), QString::fromLatin1(windows) };
    }
    // Not reached with ICU's data: the local midnight as a UTC instant.
    return { formatLocal(start.toUTC(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")), QStringLiteral("UTC") };
}

GraphDateTimeTimeZone GraphTaskMapper::graphReminderDate(const QDateTime &date) const
{
    // Unlike a due date, a reminder is an exact moment: it goes out as the user's wall time, cut
    // to whole seconds, with the zone's own id. zoneNamed resolves that id again when Graph sends
    // it back.
    return { formatLocal(m_calendar.toLocal(date), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")),
        QString::fromUtf8(m_calendar.timeZone().id()) };
}

std::optional<QDateTime> GraphTaskMapper::parseDateTime(const std::optional<GraphDateTimeTimeZone> &value)
{
    // Nineteen characters are exactly "yyyy-MM-ddTHH:mm:ss". The length test also makes the index
    // 10 below valid. Missing or malformed text gives no date instead of an error.
    if (!value || value->dateTime.size() < 19)
        return std::nullopt;
    // Graph writes seven fractional digits; the seconds are enough.
    const QStringView text = QStringView(value->dateTime).left(19);
    if (text[10] != u'T')
        return std::nullopt;
    const QDate date = QDate::fromString(text.left(10).toString(), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11).toString(), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // A wall time that the zone skips (a due date's midnight on the day the
    // clocks go forward at midnight) reads as the first instant after the gap.
    return Calendar(zoneNamed(value->timeZone), QLocale::c()).atWallTime(date, time);
}

std::optional<QDateTime> GraphTaskMapper::parseDueDay(const std::optional<GraphDateTimeTimeZone> &value) const
{
    const std::optional<QDateTime> instant = parseDateTime(value);
    if (!instant)
        return std::nullopt;
    // The day the user's own apps show: the instant read in the user's zone.
    return m_calendar.startOfDay(m_calendar.localDate(*instant));
}

std::optional<QDateTime> GraphTaskMapper::parseModifiedDateTime(const QString &text)
{
    QString trimmed = text;
    // Graph's "2024-05-10T08:15:30.1234567Z" becomes "2024-05-10T08:15:30Z", which fits the
    // pattern below.
    if (const qsizetype dot = trimmed.indexOf(u'.'); dot >= 0)
        trimmed = trimmed.left(dot) + u'Z';
    // Qt's ISO parser alone is more lenient: it takes a bare date, and it reads a time without an
    // offset as local time. Requiring "Z" or an offset keeps the result independent of the
    // machine's zone.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:?\\d{2})$"));
    if (!form.match(trimmed).hasMatch())
        return std::nullopt;
    const QDateTime instant = QDateTime::fromString(trimmed, Qt::ISODate);
    // The pattern checks just the shape; a month 13 passes it and is caught here.
    if (!instant.isValid())
        return std::nullopt;
    return instant.toUTC();
}

// Reduces Graph's pattern to the few rules the app knows. The interval and the days are not looked
// at, so "every third day" reads as daily; apply keeps the full recurrence beside the rule so that
// payloadRecurrence can send it back intact.
RepeatRule GraphTaskMapper::repeatRule(const std::optional<GraphRecurrence> &recurrence)
{
    if (!recurrence || !recurrence->pattern || !recurrence->pattern->type)
        return RepeatRule::never;
    const QString &type = *recurrence->pattern->type;
    if (type == u"daily")
        return RepeatRule::daily;
    if (type == u"weekly")
        return RepeatRule::weekly;
    if (type == u"absoluteMonthly" || type == u"relativeMonthly")
        return RepeatRule::monthly;
    if (type == u"absoluteYearly" || type == u"relativeYearly")
        return RepeatRule::yearly;
    // An unknown type counts as not repeating in the app.
    return RepeatRule::never;
}

std::optional<GraphRecurrence> GraphTaskMapper::makeRecurrence(RepeatRule rule, const QDateTime &start) const
{
    if (rule == RepeatRule::never)
        return std::nullopt;
    // The weekday, day and month below come from the user's calendar day. Read in UTC, an evening
    // or early-morning start could land on the neighbouring day.
    const QDate day = m_calendar.localDate(start);
    GraphRecurrencePattern pattern;
    pattern.interval = 1;
    switch (rule) {
    // Already handled above; listed because the switch has no default, which lets the compiler
    // point out a newly added rule.
    case RepeatRule::never:
        break;
    case RepeatRule::daily:
        pattern.type = QStringLiteral("daily");
        break;
    case RepeatRule::weekly: {
        static const QString names[] = { QStringLiteral("sunday"), QStringLiteral("monday"),
            QStringLiteral("tuesday"), QStringLiteral("wednesday"), QStringLiteral("thursday"),
            QStringLiteral("friday"), QStringLiteral("saturday") };
        pattern.type = QStringLiteral("weekly");
        // QDate counts Monday as 1 and Sunday as 7.
        pattern.daysOfWeek = QStringList { names[day.isValid() ? day.dayOfWeek() % 7 : 0] };
        break;
    }
    case RepeatRule::monthly:
        pattern.type = QStringLiteral("absoluteMonthly");
        pattern.dayOfMonth = day.day();
        break;
    case RepeatRule::yearly:
        pattern.type = QStringLiteral("absoluteYearly");
        pattern.month = day.month();
        pattern.dayOfMonth = day.day();
        break;
    }
    GraphRecurrenceRange range;
    range.type = QStringLiteral("noEnd");
    range.startDate = QLocale::c().toString(day, QStringLiteral("yyyy-MM-dd"));
    return GraphRecurrence { pattern, range };
}

std::optional<GraphRecurrence> GraphTaskMapper::payloadRecurrence(const TodoTask &task) const
{
    if (const std::optional<QByteArray> stored = task.graphRecurrenceData()) {
        const std::optional<GraphRecurrence> recurrence = GraphRecurrence::decode(*stored);
        // The stored recurrence is sent back as long as it still reduces to the task's rule, which
        // saves details such as an interval of two weeks. If the user changed weekly to daily, the
        // two differ and a new recurrence is built. A stored type the app does not know reduces to
        // "never" and so goes back unchanged while the task has that rule.
        if (recurrence && repeatRule(recurrence) == task.repeatRule())
            return recurrence;
    }
    // A task without a due date starts its repetition today.
    return makeRecurrence(task.repeatRule(), task.dueDate().value_or(m_now()));
}

// Writes Graph's version over the task's own fields; steps and attachments have their own methods.
// A missing title leaves the present one, whereas a missing body, due date, reminder or recurrence
// clears the task's value. Unsent user edits are lost here unless the caller goes through
// applyKeepingLocalChanges.
void GraphTaskMapper::apply(const GraphTaskDTO &dto, TodoTask &task) const
{
    task.setGraphID(dto.id);
    if (dto.title)
        task.setTitle(*dto.title);
    QString note = dto.body && dto.body->content ? *dto.body->content : QString();
    if (dto.body && dto.body->contentType && dto.body->contentType->compare(u"html", Qt::CaseInsensitive) == 0)
        note = GraphHtmlText::plainText(note);
    // Line ends are unified and the outer blanks removed after the HTML conversion, so both body
    // types end in the same form.
    note.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    task.setNoteText(note.trimmed());

    const bool completed = dto.status == completedStatus;
    task.setIsCompleted(completed);
    if (completed) {
        std::optional<QDateTime> at = parseDateTime(dto.completedDateTime);
        // Graph's completion time comes first, then the one the task already had, and the clock
        // last. Repeated syncs without a time from Graph therefore do not keep moving it.
        if (!at)
            at = task.completedAt();
        task.setCompletedAt(at ? at : std::optional<QDateTime>(m_now()));
    } else {
        task.setCompletedAt(std::nullopt);
    }
    task.setDueDate(parseDueDay(dto.dueDateTime));
    task.setIsImportant(dto.importance == highImportance);
    task.setReminderDate(dto.isReminderOn == true ? parseDateTime(dto.reminderDateTime) : std::nullopt);
    // The raw recurrence and the rule derived from it are set together, since payloadRecurrence
    // trusts the first just while it matches the second.
    task.setGraphRecurrenceData(dto.recurrence ? std::optional<QByteArray>(dto.recurrence->encode()) : std::nullopt);
    task.setRepeatRule(repeatRule(dto.recurrence));

    std::optional<QDateTime> modified;
    if (dto.lastModifiedDateTime)
        modified = parseModifiedDateTime(*dto.lastModifiedDateTime);
    task.setModifiedAt(modified.value_or(m_now()));
}

// Makes the task's steps follow Graph's list, and reports whether anything changed. Steps without
// a Graph id are removed too, so this is for a caller with no local step changes to keep.
bool GraphTaskMapper::applyChecklistItems(const QList<GraphChecklistItemDTO> &items, TodoTask &task) const
{
    bool changed = false;
    QHash<QString, QList<TaskStep *>> byKey;
    QStringList keyOrder;
    for (TaskStep *step : task.steps()) {
        // The record's own id gives each step made here a key of its own. Unless a listed item has
        // that very id, the step stays in the map and the last loop removes it.
        const QString key = step->graphID().value_or(QStringLiteral("local-") + uuidString(step->id()));
        if (!byKey.contains(key))
            keyOrder.append(key);
        byKey[key].append(step);
    }

    for (qsizetype i = 0; i < items.size(); ++i) {
        const GraphChecklistItemDTO &item = items[i];
        const bool checked = item.isChecked == true;
        if (const auto found = byKey.find(item.id); found != byKey.end()) {
            // The pointer has to be read before the erase, which destroys the list it stands in.
            TaskStep *step = found->first();
            byKey.erase(found);
            const QString title = item.displayName.value_or(step->title());
            // Setters run just when something differs, so a list that is already up to date leaves
            // the records alone and the method returns false. The position in Graph's list becomes
            // the step's order.
            if (step->title() != title || step->isCompleted() != checked || step->manualOrder() != i) {
                step->setTitle(title);
                step->setIsCompleted(checked);
                step->setManualOrder(i);
                changed = true;
            }
            continue;
        }
        if (!canAdopt(task, "applyChecklistItems"))
            continue;
        adoptStep(item, i, task);
        changed = true;
    }

    // Keys are visited in the task's order because a hash has no stable order; keys that Graph
    // listed were erased above.
    for (const QString &key : std::as_const(keyOrder)) {
        const auto left = byKey.constFind(key);
        if (left == byKey.constEnd())
            continue;
        for (TaskStep *step : *left) {
            discard(step);
            changed = true;
        }
    }
    return changed;
}

// Matches attachments by Graph id alone: one that is already here is not rewritten. Unlike steps,
// attachments without a Graph id are left in place.
bool GraphTaskMapper::applyAttachments(
    const QList<GraphAttachmentDTO> &items, const QHash<QString, QByteArray> &contents, TodoTask &task) const
{
    bool changed = false;
    QHash<QString, TaskAttachment *> byGraphID;
    for (TaskAttachment *attachment : task.attachments()) {
        if (const std::optional<QString> id = attachment->graphID())
            byGraphID.insert(*id, attachment);
    }

    for (const GraphAttachmentDTO &item : items) {
        // remove() answers whether the id was present and strikes it off in one step, so what
        // stays in the map is what Graph no longer lists.
        if (byGraphID.remove(item.id))
            continue;
        const auto bytes = contents.constFind(item.id);
        // An attachment whose bytes the caller did not supply is passed over and not counted as a
        // change.
        if (bytes == contents.constEnd() || !canAdopt(task, "applyAttachments"))
            continue;
        adoptAttachment(item, *bytes, task);
        changed = true;
    }

    // In the task's order, so that what is deleted does not depend on hashing.
    const QList<TaskAttachment *> current = task.attachments();
    for (TaskAttachment *attachment : current) {
        const std::optional<QString> id = attachment->graphID();
        // Attachments adopted just above are in this list as well, but their ids are not in the
        // map. The lookup gives null for them and they stay.
        if (id && byGraphID.value(*id) == attachment) {
            discard(attachment);
            changed = true;
        }
    }
    return changed;
}

namespace {

QJsonValue instantJson(const std::optional<QDateTime> &at)
{
    return at ? QJsonValue(at->toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}

std::optional<QDateTime> instantFromJson(const QJsonValue &value)
{
    // A missing, null or unreadable instant reads as "no date"; it does not make fromJson reject
    // the snapshot.
    if (!value.isString())
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}

} // namespace

// The keys and value forms are a contract with fromJson, which rejects a snapshot whose title,
// note, repeat, steps or attachments do not fit. Change both together.
QByteArray SyncedTask::toJson() const
{
    QJsonArray stepArray;
    for (const Step &step : steps) {
        stepArray.append(QJsonObject { { QStringLiteral("id"), step.graphID },
            { QStringLiteral("title"), step.title }, { QStringLiteral("completed"), step.completed } });
    }
    const QJsonObject object {
        { QStringLiteral("title"), title },
        { QStringLiteral("note"), note },
        { QStringLiteral("completed"), completed },
        { QStringLiteral("due"), instantJson(due) },
        { QStringLiteral("reminder"), instantJson(reminder) },
        { QStringLiteral("important"), important },
        { QStringLiteral("repeat"), rawValue(repeatRule) },
        { QStringLiteral("list"), listGraphID ? QJsonValue(*listGraphID) : QJsonValue(QJsonValue::Null) },
        { QStringLiteral("steps"), stepArray },
        { QStringLiteral("attachments"), QJsonArray::fromStringList(attachmentGraphIDs) },
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SyncedTask> SyncedTask::fromJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<RepeatRule> rule
        = enumFromRawValue<RepeatRule>(object.value(QStringLiteral("repeat")).toString());
    if (!object.value(QStringLiteral("title")).isString() || !object.value(QStringLiteral("note")).isString()
        || !rule || !object.value(QStringLiteral("steps")).isArray()
        || !object.value(QStringLiteral("attachments")).isArray())
        return std::nullopt;
    SyncedTask synced;
    synced.title = object.value(QStringLiteral("title")).toString();
    synced.note = object.value(QStringLiteral("note")).toString();
    synced.completed = object.value(QStringLiteral("completed")).toBool();
    synced.due = instantFromJson(object.value(QStringLiteral("due")));
    synced.reminder = instantFromJson(object.value(QStringLiteral("reminder")));
    synced.important = object.value(QStringLiteral("important")).toBool();
    synced.repeatRule = *rule;
    if (const QJsonValue list = object.value(QStringLiteral("list")); list.isString())
        synced.listGraphID = list.toString();
    for (const QJsonValue &step : object.value(QStringLiteral("steps")).toArray()) {
        // Indexing a value that is not an object gives an undefined value, so this one test also
        // catches a malformed entry. The whole snapshot is then refused, because a base with a
        // missing step would make the merge misjudge that step.
        if (!step[QStringLiteral("id")].isString())
            return std::nullopt;
        synced.steps.append({ step[QStringLiteral("id")].toString(), step[QStringLiteral("title")].toString(),
            step[QStringLiteral("completed")].toBool() });
    }
    for (const QJsonValue &id : object.value(QStringLiteral("attachments")).toArray()) {
        if (!id.isString())
            return std::nullopt;
        synced.attachmentGraphIDs.append(id.toString());
    }
    return synced;
}

// Records the task in the form the merge compares. Steps and attachments without a Graph id are
// left out, because Graph does not know them yet.
SyncedTask GraphTaskMapper::snapshot(const TodoTask &task) const
{
    SyncedTask synced;
    synced.title = task.title();
    synced.note = task.noteText();
    synced.completed = task.isCompleted();
    synced.due = task.dueDate();
    synced.reminder = task.reminderDate();
    synced.important = task.isImportant();
    synced.repeatRule = task.repeatRule();
    synced.listGraphID = task.list() ? task.list()->graphID() : std::nullopt;
    for (const TaskStep *step : task.steps()) {
        if (step->graphID())
            synced.steps.append({ *step->graphID(), step->title(), step->isCompleted() });
    }
    for (const TaskAttachment *attachment : task.attachments()) {
        if (attachment->graphID())
            synced.attachmentGraphIDs.append(*attachment->graphID());
    }
    return synced;
}

// Three-way merge of the base (the last agreed state), the task as it stands and Graph's version.
// A field the user changed since the base keeps the user's value, even if Graph changed it too;
// other fields take Graph's. The returned snapshot describes Graph's side and not the merged task,
// so a kept edit still shows as a difference when that snapshot serves as the next base.
SyncedTask GraphTaskMapper::applyKeepingLocalChanges(const GraphTaskDTO &dto,
    const QList<GraphChecklistItemDTO> *items, const QList<GraphAttachmentDTO> *attachments,
    const QHash<QString, QByteArray> &contents, TodoTask &task, const SyncedTask &base) const
{
    // The task's fields as the user left them, before Graph's are written.
    const SyncedTask local = snapshot(task);
    // These three are not part of SyncedTask and apply overwrites them, so they are saved before
    // it runs.
    const std::optional<QDateTime> completedAt = task.completedAt();
    const QDateTime modifiedAt = task.modifiedAt();
    const std::optional<QByteArray> recurrence = task.graphRecurrenceData();

    apply(dto, task);
    // Reading Graph's values back from the task gives them in the store's own form, with a trimmed
    // note and the due date as a day's start.
    SyncedTask remote = snapshot(task);
    // apply leaves the user's title in place when Graph sends none, and it does not touch the
    // list. The snapshot would then pass local values off as Graph's, so the base's are used.
    remote.title = dto.title.value_or(base.title);
    remote.listGraphID = base.listGraphID;
    bool changedHere = false;
    const auto keep = [&changedHere](auto localValue, auto baseValue, auto set) {
        // With base "Milk", local "Oat milk" and Graph "Soy milk", the task ends as "Oat milk"
        // while remote holds "Soy milk". Had the local title still been "Milk", Graph's title,
        // already written by apply, would stand.
        if (localValue == baseValue)
            return;
        set(localValue);
        changedHere = true;
    };
    keep(local.title, base.title, [&task](const QString &v) { task.setTitle(v); });
    keep(local.note, base.note, [&task](const QString &v) { task.setNoteText(v); });
    keep(local.completed, base.completed, [&](bool v) {
        task.setIsCompleted(v);
        // The completion time goes with the flag; apply has replaced it with one that fits Graph's
        // status.
        task.setCompletedAt(completedAt);
    });
    keep(local.due, base.due, [&task](const std::optional<QDateTime> &v) { task.setDueDate(v); });
    keep(local.reminder, base.reminder,
        [&task](const std::optional<QDateTime> &v) { task.setReminderDate(v); });
    keep(local.important, base.important, [&task](bool v) { task.setIsImportant(v); });
    keep(local.repeatRule, base.repeatRule, [&](RepeatRule v) {
        task.setRepeatRule(v);
        // The old recurrence returns with the rule. If the user's new rule no longer matches it,
        // payloadRecurrence notices and builds another.
        task.setGraphRecurrenceData(recurrence);
    });
    if (changedHere)
        task.setModifiedAt(std::max(modifiedAt, task.modifiedAt()));

    // A null pointer means the caller has no list from Graph: the steps stay as they are and the
    // base's are carried on. An empty list is different: it says that Graph has none, and
    // unchanged steps known to the base are removed.
    if (items) {
        QHash<QString, SyncedTask::Step> baseSteps;
        for (const SyncedTask::Step &step : base.steps)
            baseSteps.insert(step.graphID, step);
        QHash<QString, const GraphChecklistItemDTO *> listed;
        for (const GraphChecklistItemDTO &item : *items)
            listed.insert(item.id, &item);
        QSet<QString> held;
        qint64 nextOrder = 0;
        // The loop walks its own copy, because discarding a step changes the task's list.
        const QList<TaskStep *> steps = task.steps();
        for (TaskStep *step : steps) {
            // One past the highest order in use, so steps adopted later go behind those already
            // here.
            nextOrder = std::max(nextOrder, step->manualOrder() + 1);
            const std::optional<QString> id = step->graphID();
            if (!id)
                continue; // made here
            held.insert(*id);
            const auto was = baseSteps.constFind(*id);
            // A step the base does not know counts as changed, which protects it from being
            // overwritten. The order is not compared.
            const bool changed = was == baseSteps.cend() || was->title != step->title()
                || was->completed != step->isCompleted();
            const GraphChecklistItemDTO *item = listed.value(*id);
            // A local edit outweighs a removal in Graph: a step that was retitled or ticked here
            // stays even though Graph dropped it.
            if (!item) {
                // Graph no longer lists it: removed there, unless Graph never
                // listed it (made here since the base).
                if (was != baseSteps.cend() && !changed)
                    discard(step);
                continue;
            }
            if (!changed) {
                step->setTitle(item->displayName.value_or(step->title()));
                step->setIsCompleted(item->isChecked == true);
            }
        }
        for (const GraphChecklistItemDTO &item : *items) {
            // Held here, or removed here since the base.
            if (held.contains(item.id) || baseSteps.contains(item.id)
                || !canAdopt(task, "applyKeepingLocalChanges"))
                continue;
            // Remembering the new id means an item listed twice makes one step.
            held.insert(item.id);
            adoptStep(item, nextOrder++, task);
        }
        // The snapshot above took its steps from the local task, so they are replaced by Graph's
        // list, each id once.
        remote.steps.clear();
        for (const GraphChecklistItemDTO &item : *items) {
            if (!std::any_of(remote.steps.cbegin(), remote.steps.cend(),
                    [&item](const SyncedTask::Step &step) { return step.graphID == item.id; }))
                remote.steps.append(
                    { item.id, item.displayName.value_or(QString()), item.isChecked == true });
        }
    } else {
        remote.steps = base.steps;
    }

    if (attachments) {
        const QSet<QString> baseIDs(base.attachmentGraphIDs.cbegin(), base.attachmentGraphIDs.cend());
        QSet<QString> listed;
        for (const GraphAttachmentDTO &item : *attachments)
            listed.insert(item.id);
        QSet<QString> held;
        const QList<TaskAttachment *> current = task.attachments();
        for (TaskAttachment *attachment : current) {
            const std::optional<QString> id = attachment->graphID();
            if (!id)
                continue; // made here
            held.insert(*id);
            // Removal needs both conditions: an attachment that the base does not know got its id
            // after that base was taken, so its absence from Graph's list does not prove a
            // deletion there.
            if (!listed.contains(*id) && baseIDs.contains(*id))
                discard(attachment);
        }
        QList<GraphAttachmentDTO> added;
        for (const GraphAttachmentDTO &item : *attachments) {
            // An id in the base that is no longer held here was deleted by the user, so it is not
            // brought back.
            if (!held.contains(item.id) && !baseIDs.contains(item.id))
                added.append(item);
        }
        for (const GraphAttachmentDTO &item : std::as_const(added)) {
            if (const auto bytes = contents.constFind(item.id);
                bytes != contents.constEnd() && canAdopt(task, "applyKeepingLocalChanges"))
                adoptAttachment(item, *bytes, task);
        }
        remote.attachmentGraphIDs.clear();
        for (const GraphAttachmentDTO &item : *attachments) {
            if (!remote.attachmentGraphIDs.contains(item.id))
                remote.attachmentGraphIDs.append(item.id);
        }
    } else {
        remote.attachmentGraphIDs = base.attachmentGraphIDs;
    }
    return remote;
}

// Condenses the synced content into one number for spotting changes. The order of the add calls is
// part of the result, and values compare just between mappers with the same seed. Modification and
// completion times and the Graph ids of steps are left out, so a step that merely receives its id
// does not count as a change.
qint64 GraphTaskMapper::contentHash(const TodoTask &task) const
{
    ContentHasher hasher(m_hashSeed);
    hasher.add(task.title());
    hasher.add(task.noteText());
    hasher.add(task.isCompleted());
    hasher.add(task.dueDate());
    hasher.add(task.reminderDate());
    hasher.add(task.isImportant());
    hasher.add(rawValue(task.repeatRule()));
    hasher.add(task.list() ? task.list()->graphID() : std::nullopt);

    QList<TaskStep *> steps = task.steps();
    // Sorting makes the hash follow the order the user sees and not the order of the records; the
    // stable sort leaves ties in the task's order.
    std::stable_sort(steps.begin(), steps.end(),
        [](const TaskStep *a, const TaskStep *b) { return a->manualOrder() < b->manualOrder(); });
    for (const TaskStep *step : std::as_const(steps)) {
        hasher.add(step->title());
        hasher.add(step->isCompleted());
    }
    QList<TaskAttachment *> attachments = task.attachments();
    std::stable_sort(attachments.begin(), attachments.end(),
        [](const TaskAttachment *a, const TaskAttachment *b) { return a->createdAt() < b->createdAt(); });
    for (const TaskAttachment *attachment : std::as_const(attachments)) {
        // The record's id and file name stand for the attachment; its bytes are not hashed.
        hasher.add(uuidString(attachment->id()));
        hasher.add(attachment->filename());
    }
    return qint64(hasher.finish());
}

} // namespace kelvo
