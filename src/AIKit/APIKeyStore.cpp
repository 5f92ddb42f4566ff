/*
 * Keeps a copy in memory of the keys held in the keyring and changes it only after the keyring has
 * answered. Every keyring call suspends the coroutine, and meanwhile the store may be destroyed or
 * another call may change the same slot. A QPointer covers the first case and the slot's
 * generation number the second.
 */
#include "AIKit/APIKeyStore.h"

#include "AIKit/APIKeyText.h"
#include "PersistenceKit/SecretStore.h"

#include <QPointer>
#include <QStringDecoder>

namespace kelvo {

namespace {

QString serviceName()
{
    return QString::fromLatin1(APIKeyStore::service);
}

// The stored key, or none for an empty secret or bytes that are not UTF-8.
std::optional<QString> keyFromSecret(const QByteArray &secret)
{
    if (secret.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result is turned into a QString, so the type must be spelled
    // out here and hasError() asked afterwards. The stateless flag makes a sequence cut off at the
    // end count as an error.
    QString text = decoder.decode(secret);
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

APIKeyStore::APIKeyStore(SecretStore &secrets, QObject *parent)
    : QObject(parent)
    , m_secrets(secrets)
{ }

APIKeyStore::~APIKeyStore() = default;

std::optional<QString> APIKeyStore::key(AIProviderKind kind) const
{
    return slot(kind).key;
}

QCoro::Task<void> APIKeyStore::load()
{
    const QPointer<APIKeyStore> self(this);
    for (AIProviderKind kind : allAIProviderKinds) {
        const int generation = slot(kind).generation;
        // A keyring that cannot be read counts as holding no key.
        const SecretReadResult result = co_await m_secrets.read(serviceName(), rawValue(kind));
        if (!self)
            co_return;
        // If the read began at generation 0 and a save raised it to 1 meanwhile, the numbers
        // differ and the older result is dropped.
        if (slot(kind).generation == generation)
            slot(kind).key = result.secret ? keyFromSecret(*result.secret) : std::nullopt;
    }
    // Set before the signal, so that a slot asking isLoaded() gets true.
    m_loaded = true;
    Q_EMIT loaded();
}

QCoro::Task<APIKeyStore::Change> APIKeyStore::save(QString text, AIProviderKind kind)
{
    const QString trimmed = trimmedAPIKey(text);
    if (trimmed.isEmpty())
        co_return co_await remove(kind);
    if (hasNonKeyCharacter(trimmed)) {
        co_return Change { SecretError { SecretError::Kind::other,
            tr("the key holds a space, a line break or an invisible character") } };
    }

    const QPointer<APIKeyStore> self(this);
    // Raised before the wait, so a read already under way can't put the old key back. Of two
    // overlapping saves numbered 1 and 2, only the second matches afterwards and updates the
    // memory.
    const int generation = ++slot(kind).generation;
    std::optional<SecretError> error = co_await m_secrets.write(serviceName(), rawValue(kind), trimmed.toUtf8());
    // Uses locals only, so it can come before the check that the store still exists.
    if (error)
        co_return Change { std::move(error) };
    if (!self)
        co_return Change { SecretError { SecretError::Kind::other, QString() } };
    if (slot(kind).generation == generation) {
        // The key is in place before the signal, so slots that call key() see the new one.
        slot(kind).key = trimmed;
        Q_EMIT keyChanged(kind);
    }
    co_return Change {};
}

// Follows the same steps as save. The signal is sent even if no key was held before.
QCoro::Task<APIKeyStore::Change> APIKeyStore::remove(AIProviderKind kind)
{
    const QPointer<APIKeyStore> self(this);
    const int generation = ++slot(kind).generation;
    std::optional<SecretError> error = co_await m_secrets.remove(serviceName(), rawValue(kind));
    if (error)
        co_return Change { std::move(error) };
    if (!self)
        co_return Change { SecretError { SecretError::Kind::other, QString() } };
    if (slot(kind).generation == generation) {
        slot(kind).key = std::nullopt;
        Q_EMIT keyChanged(kind);
    }
    co_return Change {};
}

} // namespace kelvo
