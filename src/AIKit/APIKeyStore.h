#pragma once

#include "AIKit/AIProviderKind.h"
#include "PersistenceKit/SecretStore.h"

#include <QObject>
#include <QString>
#include <array>
#include <optional>
#include <qcoro/qcorotask.h>

namespace kelvo {

// The user's API key of each AI provider, kept in the desktop keyring: one
// secret per provider under the service "app.kelvo.Kelvo.ai-provider-keys"
// and the provider's raw value as account, holding the key's UTF-8 bytes.
//
// The keyring answers asynchronously, so the store reads both keys once
// (load(), at start-up) and keeps them in memory: key() and hasKey() answer
// from there at once and never wait on the keyring. save() and remove() go to
// the keyring and change the memory only when the keyring took the change.
// Until load() has finished, no key is known.
//
// Reading: a secret that is empty or not valid UTF-8 counts as no key.
// Saving trims white space, line breaks and invisible characters from both
// ends (trimmedAPIKey); a text empty after trimming removes the key instead,
// and a key holding any character but printable ASCII inside, as provider keys
// never do (hasNonKeyCharacter), is refused. The two providers' keys are
// independent.
//
// keyChanged() follows each save or removal that changed the key held in
// memory (loaded() follows the first read). The store emits it itself, so
// whoever derives something from the keys learns of the change even when
// the caller that asked for it is gone by then.
//
// The key is never logged or shown by this store. Main thread only; the
// secret store must outlive it.
class APIKeyStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(APIKeyStore)

public:
    static constexpr auto service = "app.kelvo.Kelvo.ai-provider-keys";

    explicit APIKeyStore(SecretStore &secrets, QObject *parent = nullptr);
    ~APIKeyStore() override;

    // Reads both keys from the keyring. A key that a save or removal changed
    // while the read ran keeps its new value. Emits loaded() at the end.
    QCoro::Task<void> load();
    bool isLoaded() const { return m_loaded; }

    std::optional<QString> key(AIProviderKind kind) const;
    bool hasKey(AIProviderKind kind) const { return key(kind).has_value(); }

    // The outcome of a save or removal: true when the keyring took it,
    // otherwise false with the keyring's error.
    struct Change
    {
        std::optional<SecretError> error;
        explicit operator bool() const { return !error; }
    };

    // True when the key is stored (or, for a text that is blank after
    // trimming, when no key remains). False leaves the previous key as it was.
    QCoro::Task<Change> save(QString text, AIProviderKind kind);
    // True when no key remains.
    QCoro::Task<Change> remove(AIProviderKind kind);

Q_SIGNALS:
    void loaded();
    // The key known for `kind` may have changed.
    void keyChanged(kelvo::AIProviderKind kind);

private:
    struct Slot
    {
        std::optional<QString> key;
        // Raised by every save and removal, so that a read started earlier
        // does not overwrite what they did.
        int generation = 0;
    };

    Slot &slot(AIProviderKind kind) { return m_slots[size_t(kind)]; }
    const Slot &slot(AIProviderKind kind) const { return m_slots[size_t(kind)]; }

    SecretStore &m_secrets;
    std::array<Slot, allAIProviderKinds.size()> m_slots;
    bool m_loaded = false;
};

} // namespace kelvo
