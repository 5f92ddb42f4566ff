#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kelvo {

// A seeded 64-bit hash (SipHash-2-4, the seed as its key) over a sequence of
// typed values. Each value is written with a type tag and strings with their
// length, so that ("ab", "c") and ("a", "bc") hash differently.
class ContentHasher
{
public:
    explicit ContentHasher(quint64 seed)
        : m_seed(seed)
    { }

    void add(const QString &value);
    void add(bool value);
    void add(qint64 value);
    // A presence marker, then the instant (milliseconds) when present.
    void add(const std::optional<QDateTime> &value);
    void add(const std::optional<QString> &value);

    quint64 finish() const;

private:
    void tag(char kind) { m_bytes.append(kind); }
    void appendInteger(quint64 value);

    quint64 m_seed;
    QByteArray m_bytes;
};

} // namespace kelvo
