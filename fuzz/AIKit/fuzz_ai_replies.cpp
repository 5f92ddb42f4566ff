// Feeds what the AI providers and the maker's configuration service send to
// their parsers, one document per input. The first byte chooses what the
// rest is read as (the seeds begin with that letter):
//   o  an OpenAI chat completion     c  an Anthropic message
//   x  the model's reply text itself
//      (each of these three then read as every feature's reply record)
//   e  an error body of either provider
//   g  the remote AI configuration
// Besides the sanitizers, it checks what the features rely on: every title a
// reply gives can stand on a task line (one line, no comment marks, as
// AIModelText::cleanTitle promises), a note body holds no comment marks, and
// the configuration and the briefing read back what they write.

#include "FuzzCheck.h"
#include "AIKit/AIModelText.h"
#include "AIKit/AIPromptCatalog.h"
#include "AIKit/AIRemoteConfig.h"
#include "AIKit/AIReplyEnvelopes.h"
#include "AIKit/AIService.h"
#include "AIKit/BrainDump.h"
#include "AIKit/ClaudeProvider.h"
#include "AIKit/ExtractedTask.h"
#include "AIKit/MyDaySummary.h"
#include "AIKit/OpenAIProvider.h"
#include "AIKit/ParsedTask.h"
#include "AIKit/ProviderHTTP.h"
#include "AIKit/TaskActionPlan.h"

#include <QCoreApplication>

using namespace kelvo;
using fuzz::check;

namespace {

bool hasCommentMark(const QString &text)
{
    return text.contains(u"<!--") || text.contains(u"-->");
}

void checkTitle(const QString &title)
{
    for (const QChar c : title) {
        const char16_t u = c.unicode();
        check(!(u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029),
            "a title with a line break", title);
    }
    check(!hasCommentMark(title), "a title with a comment mark", title);
}

void checkExtracted(const QList<ExtractedTask> &tasks)
{
    for (const ExtractedTask &task : tasks) {
        checkTitle(task.title);
        (void)task.parsedDueDate();
    }
}

// The reply text as each feature reads it.
void decodeEveryRecord(const QString &reply)
{
    (void)AIService::extractJSONObject(reply);
    if (const auto parsed = AIService::decodeReply<ParsedTask>(reply)) {
        checkTitle(parsed.value().title);
        (void)parsed.value().parsedDueDate();
        (void)parsed.value().parsedReminder();
    }
    if (const auto extracted = AIService::decodeReply<ExtractedTasksEnvelope>(reply))
        checkExtracted(extracted.value().tasks);
    (void)AIService::decodeReply<TagsEnvelope>(reply);
    if (const auto summary = AIService::decodeReply<MyDaySummary>(reply)) {
        const QByteArray stored = summary.value().toJson();
        const std::optional<QJsonObject> object = QJsonDocument::fromJson(stored).isObject()
            ? std::optional(QJsonDocument::fromJson(stored).object())
            : std::nullopt;
        check(object && MyDaySummary::fromJson(*object) == summary.value(), "a briefing reads back otherwise",
            QString::fromUtf8(stored));
    }
    if (const auto dump = AIService::decodeReply<BrainDump>(reply)) {
        checkTitle(dump.value().title);
        check(!hasCommentMark(dump.value().markdown), "a note body with a comment mark", dump.value().markdown);
        checkExtracted(dump.value().tasks);
    }
    if (const auto envelope = AIService::decodeReply<TaskActionEnvelope>(reply)) {
        for (const int limit : { 0, 1, 5 }) {
            const TaskActionPlan plan = envelope.value().plan(limit);
            check(limit <= 0 || plan.creates.size() <= limit, "more new tasks than the limit");
            for (const TaskActionCreate &create : plan.creates)
                checkTitle(create.title);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication<QCoreApplication>(*argv);
    Q_UNUSED(argc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 64 * 1024)
        return 0;
    const char kind = char(data[0]);
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    switch (kind) {
    case 'o':
        if (const AIResult<QString> text = OpenAIProvider::replyText(body))
            decodeEveryRecord(text.value());
        break;
    case 'c':
        if (const AIResult<QString> text = ClaudeProvider::replyText(body))
            decodeEveryRecord(text.value());
        break;
    case 'x':
        decodeEveryRecord(QString::fromUtf8(body));
        break;
    case 'e':
        (void)ProviderHTTP::envelopeMessage(body);
        break;
    case 'g':
        if (const std::optional<AIRemoteConfig> config = AIRemoteConfig::fromJson(body)) {
            const QByteArray stored = config->toJson();
            check(AIRemoteConfig::fromJson(stored) == config, "a configuration reads back otherwise",
                QString::fromUtf8(stored));
            const AIPromptCatalog catalog(config->models, config->prompts);
            for (const AIProviderKind provider : allAIProviderKinds) {
                const auto service = AIService::make(
                    provider, QString(), [](AIProviderKind) { return std::optional(QStringLiteral("key")); }, catalog);
                check(service != nullptr, "no service with a stored key");
                for (const AIPromptKey key : allAIPromptKeys)
                    (void)service->systemPrompt(key, QDateTime::currentDateTime());
            }
        }
        break;
    default:
        break;
    }
    return 0;
}
