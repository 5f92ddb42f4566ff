#include "MarkdownEditor/core/MarkdownDocument.h"

#include "MarkdownEditor/core/BackgroundThreads.h"
#include "MarkdownEditor/core/MainThread.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QSaveFile>
#include <QtCore/QStringDecoder>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <cstring>
#include <malloc.h>

namespace kelvo {

namespace {

// Characters a QTextDocument turns into block breaks besides "\n".
bool breaksBlockInEditor(char16_t c)
{
    return c == u'\r' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// Whether the text may hold a character that breaks a block in the editor
// ("\r", U+2029, U+FDD0, U+FDD1): most texts hold none, and a text of
// megabytes is looked through four units at a time. A unit of a word equals
// one of these exactly when the word, compared with four of it, has a unit
// of zero.
bool mayBreakBlocks(QStringView text)
{
    constexpr quint64 ones = 0x0001000100010001;
    constexpr quint64 highs = 0x8000800080008000;
    const auto hasZeroUnit = [](quint64 word) { return ((word - ones) & ~word & highs) != 0; };
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        quint64 word;
        std::memcpy(&word, units + i, sizeof word);
        if (hasZeroUnit(word ^ (u'\r' * ones)) || hasZeroUnit(word ^ (0x2029 * ones))
            || hasZeroUnit((word | ones) ^ (0xFDD1 * ones)))
            return true;
    }
    for (; i < size; ++i) {
        if (breaksBlockInEditor(units[i]))
            return true;
    }
    return false;
}

// How much of the text a background save's snapshot turns into UTF-8 in one
// turn of the event loop: about a millisecond's work.
constexpr qsizetype kSnapshotSlice = qsizetype(512) * 1024;

// The UTF-8 bytes of a text that may change while they are made: made a
// slice at a time and handed on as they are made, and a change in the part
// made so far takes them back to the start of the slice it falls in (the
// bytes handed on from there on are handed on again).
class Utf8Snapshot
{
public:
    using Take = std::function<std::optional<DocumentError>(qint64 at, QByteArrayView bytes)>;

    // Turns up to `length` more units of the text into UTF-8 and hands them
    // to `take`; true once all of it is, or once `take` failed (its error
    // then in `error`).
    bool advance(const QString &text, qsizetype length, const Take &take, std::optional<DocumentError> &error)
    {
        const qsizetype size = text.size();
        if (m_done >= size) {
            // A text cut short since: what was handed on past its end goes.
            if (m_handed > m_bytes)
                error = take(m_bytes, {});
            m_handed = m_bytes;
            return true;
        }
        qsizetype end = std::min(size, m_done + length);
        // A character of two units is never cut in two.
        if (end < size && QChar::isHighSurrogate(text[end - 1].unicode()))
            ++end;
        const QByteArray slice = QStringView(text).sliced(m_done, end - m_done).toUtf8();
        m_marks.emplace_back(m_done, m_bytes);
        if ((error = take(m_bytes, slice)))
            return true;
        m_bytes += slice.size();
        m_handed = m_bytes;
        m_done = end;
        return m_done >= size;
    }

    // The text changed from `at` on.
    void changedFrom(qsizetype at)
    {
        if (at >= m_done)
            return;
        while (!m_marks.empty() && m_marks.back().first > at)
            m_marks.pop_back();
        m_done = m_marks.empty() ? 0 : m_marks.back().first;
        m_bytes = m_marks.empty() ? 0 : m_marks.back().second;
        if (!m_marks.empty())
            m_marks.pop_back();
    }

private:
    qsizetype m_done = 0; // units of the text made into bytes
    qint64 m_bytes = 0; // bytes they made
    qint64 m_handed = 0; // bytes handed on, some of which may be made again
    std::vector<std::pair<qsizetype, qint64>> m_marks; // (units, bytes) where each slice began
};

} // namespace

// A background save under way: first its snapshot, then its write.
struct MarkdownDocument::BackgroundSave
{
    explicit BackgroundSave(BackgroundWrite write)
        : write(std::move(write))
    {
        slices.setSingleShot(true);
        slices.setInterval(0);
    }

    BackgroundWrite write;
    Utf8Snapshot snapshot;
    QTimer slices; // the next slice of the snapshot
    std::vector<SaveDone> done; // who asked for this save
    std::vector<SaveDone> again; // who asked while it was written
    // Once the snapshot is whole: the revision of the text it holds, and the
    // write.
    quint64 revision = 0;
    bool writing = false;
    // Why the snapshot's bytes could not be taken, until the save ends.
    std::optional<DocumentError> failed;
    QFuture<std::optional<DocumentError>> result;
    // Tells the document when the write is done; it goes (later) when it
    // told, or when the save is settled without it.
    QPointer<QFutureWatcher<std::optional<DocumentError>>> watcher;

    ~BackgroundSave()
    {
        if (watcher) {
            watcher->disconnect();
            watcher->deleteLater();
        }
    }
};

MarkdownDocument::MarkdownDocument(const QString &text, const QUrl &fileUrl)
    : m_text(text)
    , m_fileUrl(fileUrl)
    , m_lineBreaks(lineBreaksOf(text))
{ }

MarkdownDocument::MarkdownDocument(const QString &text, const QUrl &assetBaseUrl, SaveHandler saveHandler)
    : MarkdownDocument(text, assetBaseUrl, std::move(saveHandler), std::nullopt)
{ }

MarkdownDocument::MarkdownDocument(const QString &text, const QUrl &assetBaseUrl, SaveHandler saveHandler,
    std::optional<LineBreaks> lineBreaks)
    : m_text(text)
    , m_assetBaseUrl(assetBaseUrl)
    , m_saveHandler(std::move(saveHandler))
    , m_lineBreaks(lineBreaks ? *lineBreaks : lineBreaksOf(text))
{ }

MarkdownDocument::~MarkdownDocument()
{
    // No write of this document lands after it is gone.
    if (m_backgroundSave && m_backgroundSave->writing)
        m_backgroundSave->result.waitForFinished();
}

namespace {

struct Decoded
{
    QString text;
    bool isValid = true;
};

Decoded decodeUtf8(const QByteArray &bytes)
{
    // Keep a byte-order mark as U+FEFF so that saving writes it back.
    // Stateless: the bytes are all there is, so a sequence cut off at their
    // end is invalid (and U+FFFD), not the start of more input to wait for,
    // which a stateful decoder would drop without a word.
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    Decoded decoded;
    // With room for the edits to come (UTF-8 never takes fewer bytes than
    // UTF-16 units), so that the first of them does not move megabytes to
    // grow. Room not written to takes no memory.
    decoded.text = QString(decoder.requiredSpace(bytes.size()) + bytes.size() / 16 + 16, Qt::Uninitialized);
    QChar *start = decoded.text.data();
    decoded.text.truncate(decoder.appendToBuffer(start, bytes) - start);
    decoded.isValid = !decoder.hasError();
    return decoded;
}

// Whether the bytes hold "\r" or the lead byte of another character that
// breaks a block in the editor (each is three bytes that begin with 0xE2 or
// 0xEF): found in the bytes far faster than in the text, in one pass.
bool mayBreakBlocksIn(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    constexpr qsizetype kRun = 4096;
    for (qsizetype at = 0; at < n; at += kRun) {
        const qsizetype end = std::min(n, at + kRun);
        unsigned char found = 0;
        for (qsizetype i = at; i < end; ++i)
            found |= static_cast<unsigned char>((p[i] == '\r') | (p[i] == 0xE2) | (p[i] == 0xEF));
        if (found)
            return true;
    }
    return false;
}

} // namespace

MarkdownDocument::DecodedFile::DecodedFile(const QByteArray &bytes)
{
    Decoded decoded = decodeUtf8(bytes);
    m_text = std::move(decoded.text);
    m_valid = decoded.isValid;
    m_lineBreaks = mayBreakBlocksIn(bytes) ? lineBreaksOf(m_text) : LineBreaks::Lf;
}

std::unique_ptr<MarkdownDocument> MarkdownDocument::fromBytes(
    const QByteArray &bytes, const QUrl &assetBaseUrl, SaveHandler saveHandler)
{
    return fromDecodedFile(DecodedFile(bytes), assetBaseUrl, std::move(saveHandler));
}

std::unique_ptr<MarkdownDocument> MarkdownDocument::fromDecodedFile(
    DecodedFile decoded, const QUrl &assetBaseUrl, SaveHandler saveHandler)
{
    std::unique_ptr<MarkdownDocument> document(
        new MarkdownDocument(decoded.m_text, assetBaseUrl, std::move(saveHandler), decoded.m_lineBreaks));
    document->m_bytesInvalid = !decoded.m_valid;
    return document;
}

std::unique_ptr<MarkdownDocument> MarkdownDocument::fromDecodedText(
    const QString &text, bool repaired, const QUrl &assetBaseUrl, SaveHandler saveHandler)
{
    auto document = std::make_unique<MarkdownDocument>(text, assetBaseUrl, std::move(saveHandler));
    document->m_bytesInvalid = repaired;
    return document;
}

MarkdownDocument::OpenResult MarkdownDocument::openOrCreate(const QUrl &fileUrl, const QString &initialText)
{
    Q_ASSERT(isMainThread());
    const QString path = fileUrl.toLocalFile();
    if (path.isEmpty())
        return { nullptr,
            DocumentError { DocumentError::Kind::ReadFailed, tr("The address is not a local file.") } };

    QFile file(path);
    // QFile::exists() follows symbolic links; a dangling link must not be
    // taken for a missing file, so ask about the path itself.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        if (!file.open(QIODevice::ReadOnly))
            return { nullptr, DocumentError { DocumentError::Kind::ReadFailed, file.errorString() } };
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return { nullptr, DocumentError { DocumentError::Kind::ReadFailed, file.errorString() } };
        const Decoded decoded = decodeUtf8(bytes);
        auto document = std::make_unique<MarkdownDocument>(decoded.text, fileUrl);
        document->m_bytesInvalid = !decoded.isValid;
        return { std::move(document), std::nullopt };
    }

    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder)) {
        return { nullptr,
            DocumentError { DocumentError::Kind::CreateFolderFailed,
                tr("The folder “%1” could not be created.").arg(folder) } };
    }
    // NewOnly: a file that appeared in the meantime is not overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return { nullptr, DocumentError { DocumentError::Kind::WriteFailed, file.errorString() } };
    const QByteArray bytes = initialText.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush())
        return { nullptr, DocumentError { DocumentError::Kind::WriteFailed, file.errorString() } };
    file.close();
    return { std::make_unique<MarkdownDocument>(initialText, fileUrl), std::nullopt };
}

MarkdownDocument::LineBreaks MarkdownDocument::lineBreaksOf(const QString &text)
{
    if (!mayBreakBlocks(text))
        return LineBreaks::Lf;
    const auto *p = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    bool anyCarriageReturn = false;
    bool crlfOnly = true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c > u'\r' && c < 0x2029)
            continue;
        if (c == u'\r') {
            anyCarriageReturn = true;
            crlfOnly = crlfOnly && i + 1 < n && p[i + 1] == u'\n';
        } else if (c == u'\n') {
            crlfOnly = crlfOnly && i > 0 && p[i - 1] == u'\r';
        } else if (breaksBlockInEditor(c)) {
            return LineBreaks::Mixed;
        }
    }
    if (!anyCarriageReturn)
        return LineBreaks::Lf;
    return crlfOnly ? LineBreaks::Crlf : LineBreaks::Mixed;
}

void MarkdownDocument::storeText(const QString &text)
{
    // A text from elsewhere is the document's own until an editor shows it.
    m_editorText = nullptr;
    m_text = text;
    m_lineBreaks = lineBreaksOf(text);
    textChangedFrom(0);
    Q_EMIT textChanged();
}

void MarkdownDocument::shareEditorText(const QString *editorText)
{
    Q_ASSERT(isMainThread());
    if (!editorText) {
        // Its own again: the editor's text as it stands, shared until
        // either is edited.
        if (m_editorText)
            m_text = *std::exchange(m_editorText, nullptr);
        return;
    }
    if (m_editorText == editorText || m_lineBreaks != LineBreaks::Lf || *editorText != text())
        return;
    m_editorText = editorText;
    m_text = QString();
}

void MarkdownDocument::textChangedFrom(qsizetype at)
{
    ++m_revision;
    if (m_backgroundSave && !m_backgroundSave->writing)
        m_backgroundSave->snapshot.changedFrom(at);
}

void MarkdownDocument::assignText(const QString &text)
{
    Q_ASSERT(isMainThread());
    if (text == this->text())
        return;
    storeText(text);
}

void MarkdownDocument::setText(const QString &text)
{
    Q_ASSERT(isMainThread());
    if (text == this->text())
        return;
    storeText(text);
    setHasUnsavedChanges(true);
}

void MarkdownDocument::replaceText(TextRange range, const QString &replacement)
{
    const int length = int(text().size());
    const int start = std::clamp(range.location, 0, length);
    const int end = std::clamp(range.end(), start, length);
    QString edited = text();
    edited.replace(start, end - start, replacement);
    setText(edited);
}

QString MarkdownDocument::editorText() const
{
    switch (m_lineBreaks) {
    case LineBreaks::Lf:
        return text();
    case LineBreaks::Crlf: {
        QString text = m_text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return text;
    }
    case LineBreaks::Mixed:
        break;
    }
    QString text = m_text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar &c : text) {
        if (breaksBlockInEditor(c.unicode()))
            c = u'\n';
    }
    return text;
}

void MarkdownDocument::setEditorText(const QString &editorText)
{
    if (m_lineBreaks == LineBreaks::Lf) {
        setText(editorText);
        return;
    }
    // The part that changed goes through the same mapping as one edit, so
    // that every other line keeps its own line break.
    const QString current = this->editorText();
    if (editorText == current)
        return;
    const qsizetype shorter = std::min(current.size(), editorText.size());
    qsizetype prefix = 0;
    while (prefix < shorter && current[prefix] == editorText[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix
        && current[current.size() - 1 - suffix] == editorText[editorText.size() - 1 - suffix])
        ++suffix;
    const TextRange range { int(prefix), int(current.size() - suffix - prefix) };
    const std::optional<StoredEdit> edit
        = storedEdit(range, editorText.mid(prefix, editorText.size() - suffix - prefix));
    if (!edit) {
        // Cannot happen: the range lies within the editor's form of the text.
        Q_ASSERT(false);
        setText(editorText);
        return;
    }
    // A carriage return that the caller put into the replacement stays as it
    // is; the text's line breaks are worked out again from the result.
    QString text = m_text;
    text.replace(edit->span.start, edit->span.end - edit->span.start, edit->inserted);
    setText(text);
}

std::optional<MarkdownDocument::StoredSpan> MarkdownDocument::storedSpan(TextRange range) const
{
    if (range.location < 0 || range.length < 0)
        return std::nullopt;
    if (m_lineBreaks == LineBreaks::Lf) {
        if (range.end() > text().size())
            return std::nullopt;
        return StoredSpan { range.location, range.end() };
    }
    // Every line break of the text is one "\n" of the editor's, "\r\n"
    // included; every other character is itself. One scan for the offsets.
    const auto *p = reinterpret_cast<const char16_t *>(m_text.utf16());
    const qsizetype n = m_text.size();
    qsizetype i = 0;
    int editorOffset = 0;
    const auto advanceTo = [&](int target) {
        while (editorOffset < target && i < n) {
            i += p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n' ? 2 : 1;
            ++editorOffset;
        }
        return editorOffset == target ? int(i) : -1;
    };
    const int start = advanceTo(range.location);
    const int end = start < 0 ? -1 : advanceTo(range.end());
    if (start < 0 || end < 0)
        return std::nullopt;
    return StoredSpan { start, end };
}

QString MarkdownDocument::lineBreakAt(qsizetype at) const
{
    const char16_t c = m_text[at].unicode();
    if (c == u'\n')
        return at > 0 && m_text[at - 1] == u'\r' ? QStringLiteral("\r\n") : QStringLiteral("\n");
    if (c == u'\r')
        return at + 1 < m_text.size() && m_text[at + 1] == u'\n' ? QStringLiteral("\r\n")
                                                                 : QStringLiteral("\r");
    // A paragraph separator and the like: a new line gets a plain break.
    return breaksBlockInEditor(c) ? QStringLiteral("\n") : QString();
}

std::optional<MarkdownDocument::StoredEdit> MarkdownDocument::storedEdit(
    TextRange range, const QString &editorText) const
{
    const std::optional<StoredSpan> span = storedSpan(range);
    if (!span)
        return std::nullopt;
    StoredEdit edit { *span, withLineBreaks(editorText, *span) };
    if (m_lineBreaks != LineBreaks::Mixed || edit.span.end >= m_text.size() || m_text[edit.span.end] != u'\n')
        return edit;
    // The line feed after the edit must not follow a carriage return that
    // the edit put or left before it (the line between them emptied): it
    // would read as one break with it. It gets a carriage return of its own.
    const bool afterCarriageReturn = edit.inserted.isEmpty()
        ? edit.span.start > 0 && m_text[edit.span.start - 1] == u'\r'
        : edit.inserted.back() == u'\r';
    if (afterCarriageReturn) {
        edit.inserted += QStringLiteral("\r\n");
        ++edit.span.end;
    }
    return edit;
}

QString MarkdownDocument::withLineBreaks(const QString &editorText, StoredSpan span) const
{
    if (m_lineBreaks == LineBreaks::Lf || !editorText.contains(u'\n'))
        return editorText;
    QString lineBreak = QStringLiteral("\r\n");
    if (m_lineBreaks == LineBreaks::Mixed) {
        // A line made here takes the line break of the line it was made in:
        // the break after the edit, else the one before it, else "\n". A
        // break put right after a line's lone carriage return takes that
        // line's kind: a line feed there would read as one break with it.
        // (The span never starts inside a CRLF: a carriage return before it
        // stands alone.)
        lineBreak.clear();
        if (editorText.front() == u'\n' && span.start > 0 && m_text[span.start - 1] == u'\r')
            lineBreak = QStringLiteral("\r");
        for (qsizetype at = span.end; lineBreak.isEmpty() && at < m_text.size(); ++at)
            lineBreak = lineBreakAt(at);
        for (qsizetype at = span.start - 1; lineBreak.isEmpty() && at >= 0; --at)
            lineBreak = lineBreakAt(at);
        if (lineBreak.isEmpty() || lineBreak == u"\n")
            return editorText;
    }
    QString text = editorText;
    text.replace(QStringLiteral("\n"), lineBreak);
    return text;
}

bool MarkdownDocument::applyEditorEdit(TextRange range, const QString &replacement)
{
    Q_ASSERT(isMainThread());
    if (m_editorText) {
        // The editor's text is the text: the edit is in it already.
        textChangedFrom(range.location);
        Q_EMIT textChanged();
        setHasUnsavedChanges(true);
        return true;
    }
    for (const QChar c : replacement) {
        if (breaksBlockInEditor(c.unicode()))
            return false;
    }
    const std::optional<StoredEdit> edit = storedEdit(range, replacement);
    if (!edit)
        return false;
    const StoredSpan span = edit->span;
    if (QStringView(m_text).sliced(span.start, span.end - span.start) == edit->inserted)
        return true;
    m_text.replace(span.start, span.end - span.start, edit->inserted);
    textChangedFrom(span.start);
    Q_EMIT textChanged();
    setHasUnsavedChanges(true);
    return true;
}

void MarkdownDocument::setHasUnsavedChanges(bool value)
{
    if (value == m_hasUnsavedChanges)
        return;
    m_hasUnsavedChanges = value;
    Q_EMIT hasUnsavedChangesChanged(value);
}

MarkdownDocument::StoredTextChange MarkdownDocument::pendingStoredTextChange() const
{
    if (m_changeConfirmed)
        return StoredTextChange::None;
    return m_bytesInvalid ? StoredTextChange::ReplacesInvalidBytes : StoredTextChange::None;
}

QString MarkdownDocument::storedTextChangeMessage() const
{
    switch (pendingStoredTextChange()) {
    case StoredTextChange::ReplacesInvalidBytes:
        return tr(
            "This file contains bytes that are not valid UTF-8 text. Saving it replaces them with “\uFFFD”.");
    case StoredTextChange::None:
        break;
    }
    return {};
}

void MarkdownDocument::confirmStoredTextChange()
{
    m_changeConfirmed = true;
}

std::optional<DocumentError> MarkdownDocument::save()
{
    Q_ASSERT(isMainThread());
    settleBackgroundSave();
    // Without edits the stored text is the document's, byte for byte (bytes
    // that are not UTF-8 included): there is nothing to write and nothing to
    // agree to.
    if (!m_hasUnsavedChanges)
        return std::nullopt;
    if (pendingStoredTextChange() != StoredTextChange::None)
        return DocumentError { DocumentError::Kind::ChangeNotConfirmed, storedTextChangeMessage() };
    if (m_saveHandler) {
        if (auto error = m_saveHandler(text()))
            return error;
    } else if (!m_fileUrl.isEmpty()) {
        // Written atomically: a failed write leaves the old file whole.
        QSaveFile file(m_fileUrl.toLocalFile());
        file.setDirectWriteFallback(true);
        if (!file.open(QIODevice::WriteOnly))
            return DocumentError { DocumentError::Kind::WriteFailed, file.errorString() };
        const QByteArray bytes = text().toUtf8();
        if (file.write(bytes) != bytes.size() || !file.commit())
            return DocumentError { DocumentError::Kind::WriteFailed, file.errorString() };
    }
    storedRevision(m_revision);
    Q_EMIT saved();
    return std::nullopt;
}

void MarkdownDocument::storedRevision(quint64 revision)
{
    // What is stored now is valid UTF-8 (and, when no edit came meanwhile,
    // exactly the text).
    m_bytesInvalid = false;
    m_changeConfirmed = false;
    if (revision == m_revision)
        setHasUnsavedChanges(false);
}

void MarkdownDocument::setBackgroundSaveHandler(BackgroundSaveHandler handler)
{
    m_backgroundSaveHandler = std::move(handler);
}

void MarkdownDocument::saveInBackground(SaveDone done)
{
    Q_ASSERT(isMainThread());
    const auto tell = [&done](const std::optional<DocumentError> &error) {
        if (done)
            done(error);
    };
    if (!m_backgroundSaveHandler) {
        tell(save());
        return;
    }
    if (m_backgroundSave) {
        (m_backgroundSave->writing ? m_backgroundSave->again : m_backgroundSave->done)
            .push_back(std::move(done));
        return;
    }
    if (!m_hasUnsavedChanges) {
        tell(std::nullopt);
        return;
    }
    if (pendingStoredTextChange() != StoredTextChange::None) {
        tell(DocumentError { DocumentError::Kind::ChangeNotConfirmed, storedTextChangeMessage() });
        return;
    }
    m_backgroundSave = std::make_unique<BackgroundSave>(m_backgroundSaveHandler());
    m_backgroundSave->done.push_back(std::move(done));
    connect(&m_backgroundSave->slices, &QTimer::timeout, this, &MarkdownDocument::takeSnapshotSlice);
    takeSnapshotSlice();
}

void MarkdownDocument::takeSnapshotSlice()
{
    BackgroundSave &save = *m_backgroundSave;
    std::optional<DocumentError> error;
    if (!save.snapshot.advance(text(), kSnapshotSlice, save.write.take, error)) {
        save.slices.start();
        return;
    }
    if (error) {
        // The bytes could not be taken: the save ends as a failed write
        // does, once this slice's timer is done with.
        save.failed = std::move(error);
        QTimer::singleShot(0, this, [this] {
            if (m_backgroundSave && m_backgroundSave->failed)
                finishBackgroundWrite(std::exchange(m_backgroundSave->failed, std::nullopt));
        });
        return;
    }
    save.revision = m_revision;
    startBackgroundWrite();
}

void MarkdownDocument::startBackgroundWrite()
{
    BackgroundSave &save = *m_backgroundSave;
    save.writing = true;
    auto promise = std::make_shared<QPromise<std::optional<DocumentError>>>();
    save.result = promise->future();
    promise->start();
    // At ordinary priority: a save, Ctrl+S or quitting waits for this write,
    // and at the lowest it would wait for every busy program on the machine.
    saveThread().start([promise, write = save.write.write] {
        promise->addResult(write ? write() : std::nullopt);
        promise->finish();
        ::malloc_trim(0);
    });
    save.watcher = new QFutureWatcher<std::optional<DocumentError>>(this);
    connect(save.watcher, &QFutureWatcherBase::finished, this,
        [this] { finishBackgroundWrite(m_backgroundSave->result.result()); });
    save.watcher->setFuture(save.result);
}

void MarkdownDocument::finishBackgroundWrite(std::optional<DocumentError> error)
{
    const std::unique_ptr<BackgroundSave> save = std::move(m_backgroundSave);
    if (!error) {
        if (save->write.written)
            save->write.written();
        storedRevision(save->revision);
        Q_EMIT saved();
    }
    for (const SaveDone &done : save->done) {
        if (done)
            done(error);
    }
    // Those who asked while it was written: their edits may be in no save
    // yet.
    for (SaveDone &done : save->again)
        saveInBackground(std::move(done));
}

void MarkdownDocument::settleBackgroundSave()
{
    if (!m_backgroundSave)
        return;
    if (!m_backgroundSave->writing) {
        m_backgroundSave.reset();
        return;
    }
    m_backgroundSave->result.waitForFinished();
    m_backgroundSave->done.clear();
    m_backgroundSave->again.clear();
    finishBackgroundWrite(m_backgroundSave->result.result());
}

QUrl MarkdownDocument::resolvedUrl(const QString &path) const
{
    QString base;
    if (!m_assetBaseUrl.isEmpty())
        base = m_assetBaseUrl.toLocalFile();
    else if (!m_fileUrl.isEmpty())
        base = QFileInfo(m_fileUrl.toLocalFile()).path();
    if (base.isEmpty())
        return {};
    return QUrl::fromLocalFile(QDir(base).filePath(path));
}

} // namespace kelvo
