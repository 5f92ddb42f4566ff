#pragma once

#include "AIKit/AICancellation.h"
#include "AIKit/AIFailure.h"
#include "AIKit/AIPromptCatalog.h"
#include "AIKit/AIPromptKey.h"
#include "AIKit/AIProvider.h"
#include "AIKit/BrainDump.h"
#include "AIKit/ExtractedTask.h"
#include "AIKit/MyDaySnapshot.h"
#include "AIKit/MyDaySummary.h"
#include "AIKit/ParsedTask.h"
#include "AIKit/TaskActionPlan.h"
#include "AIKit/TaskActionSnapshot.h"
#include "AIKit/TextTransform.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace kelvo {

// The one way every AI feature reaches the provider the user chose: the
// provider client, the model, the user's key, the user's profile text and the
// prompt catalogue captured when the service was made. Immutable; holders
// share one through std::shared_ptr<const AIService>, and a request keeps what
// it needs, so the service may be replaced while one runs.
//
// Every request takes one path: the feature's system prompt (the catalogue's,
// else the built-in one) with "{{NOW}}" and "{{INSTRUCTION}}" filled in, then
// the user-content paragraph and, with a profile, the profile paragraph; a
// user message in which every user-authored text is wrapped in <user_content>
// tags; exactly one provider request; and the reply read as one JSON object.
// The fixed paragraphs and the wrapping are added by the program after any
// remote prompt, so no configuration can take them away.
//
// Requests run on the main thread's event loop (the transfer is asynchronous;
// assembling and decoding take microseconds) and may overlap.
class AIService
{
public:
    AIService(std::shared_ptr<const AIProvider> provider, QString model, QString apiKey,
        std::optional<QString> userContext, AIPromptCatalog catalog);

    // The stored key of a provider, or none (APIKeyStore::key).
    using KeyLookup = std::function<std::optional<QString>(AIProviderKind kind)>;

    // The service of the chosen provider, or none without a provider or
    // without a stored key for it (the other provider's key does not count).
    // The key is used exactly as stored; the model comes from the catalogue,
    // else the provider's built-in one; the profile is `profile` trimmed, none
    // when blank. Reads no network.
    static std::shared_ptr<const AIService> make(std::optional<AIProviderKind> kind, const QString &profile,
        const KeyLookup &storedKey, const AIPromptCatalog &catalog);

    AIProviderKind providerKind() const { return m_provider->kind(); }
    const QString &model() const { return m_model; }
    const QString &apiKey() const { return m_apiKey; }
    const std::optional<QString> &userContext() const { return m_userContext; }
    const AIPromptCatalog &catalog() const { return m_catalog; }

    // The system prompt of a request (see the class comment). `instruction`
    // replaces "{{INSTRUCTION}}"; only the transform request has one.
    QString systemPrompt(AIPromptKey key, const QDateTime &now, const QString &instruction = {}) const;

    // "The local date and time now: Saturday 2026-12-12 09:05." in `zone`
    // (the device's current zone unless given).
    static QString nowLine(const QDateTime &now, const QTimeZone &zone = QTimeZone::systemTimeZone());

    // `text` with every closing user_content tag removed (any letter case,
    // white space allowed inside), between "<user_content>\n" and
    // "\n</user_content>".
    static QString wrapUserContent(const QString &text);

    // The JSON object of a reply: the first balanced object that parses
    // within a fenced ```json block when the reply has one, else the first
    // such object anywhere in it (braces inside strings and escaped quotes do
    // not count; prose and code fences around it are ignored), or none.
    static std::optional<QString> extractJSONObject(const QString &reply);

    // The reply's first JSON object decoded as a Record (Record::fromJson),
    // or unparseableReply.
    template<typename Record>
    static AIResult<Record> decodeReply(const QString &reply)
    {
        const std::optional<QJsonObject> object = replyObject(reply);
        if (!object)
            return AIError::unparseableReply();
        std::optional<Record> record = Record::fromJson(*object);
        if (!record)
            return AIError::unparseableReply();
        return std::move(*record);
    }

    // The feature requests. Each sends exactly one request and returns its
    // whole result or fails: provider and transfer failures pass through
    // unchanged, a reply without the expected record is unparseableReply.
    // `now` fills "{{NOW}}"; transform and suggestTags take the current time
    // unless given one. User messages: AIUserMessages.

    // A typed task capture into fields; the text is sent whole.
    QCoro::Task<AIResult<ParsedTask>> parseTask(
        QString text, QStringList listNames, QDateTime now, AICancellation cancel = {}) const;
    // The action items of a note (may be empty; not cut to any length).
    QCoro::Task<AIResult<QList<ExtractedTask>>> extractTasks(
        QString noteText, QDateTime now, AICancellation cancel = {}) const;
    // The rewritten text, trimmed; a blank reply is unparseableReply.
    QCoro::Task<AIResult<QString>> transform(QString text, TextTransform transform,
        AICancellation cancel = {}, QDateTime now = QDateTime::currentDateTime()) const;
    // At most three cleaned tags without repeats, in reply order (may be empty).
    QCoro::Task<AIResult<QStringList>> suggestTags(QString text, QStringList existingTags,
        AICancellation cancel = {}, QDateTime now = QDateTime::currentDateTime()) const;
    // The My Day briefing; a blank body is unparseableReply. Relative days are
    // counted in the user's current calendar.
    QCoro::Task<AIResult<MyDaySummary>> summarizeMyDay(
        MyDaySnapshot snapshot, QDateTime now, AICancellation cancel = {}) const;
    // A dictated transcript into a note with tasks; blank Markdown is
    // unparseableReply.
    QCoro::Task<AIResult<BrainDump>> structureVoiceNote(
        QString transcript, QDateTime now, AICancellation cancel = {}) const;
    // A drawing (PNG) into a note with tasks; blank Markdown is unparseableReply.
    QCoro::Task<AIResult<BrainDump>> convertDrawing(
        QByteArray pngImage, QDateTime now, AICancellation cancel = {}) const;
    // The assistant: a reply and proposed changes and new tasks (at most
    // `createLimit`), not yet compared with the tasks sent.
    QCoro::Task<AIResult<TaskActionPlan>> planTaskActions(QString request,
        QList<AssistantExchange> conversation, QList<TaskActionSnapshot> tasks, QList<NoteSnapshot> notes,
        std::optional<OpenNoteContext> openNote, QStringList listNames, int createLimit, QDateTime now,
        AICancellation cancel = {}) const;

    // One text request on the common path; returns the reply text.
    QCoro::Task<AIResult<QString>> requestText(AIPromptKey key, QDateTime now, QString instruction,
        QString userMessage, int maxTokens, AICancellation cancel) const;
    // One image request: the fixed user text beside the PNG, nothing wrapped.
    QCoro::Task<AIResult<QString>> requestImage(AIPromptKey key, QDateTime now, QString userText,
        QByteArray pngImage, int maxTokens, AICancellation cancel) const;

private:
    static std::optional<QJsonObject> replyObject(const QString &reply);

    std::shared_ptr<const AIProvider> m_provider;
    QString m_model;
    QString m_apiKey;
    std::optional<QString> m_userContext;
    AIPromptCatalog m_catalog;
};

} // namespace kelvo
