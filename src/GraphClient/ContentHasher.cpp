/*
 * Collects typed values as bytes in one buffer and hashes the whole buffer in finish(). The result
 * depends on the order of the add() calls as well as on the values. finish() leaves the buffer as
 * it is, so more values can be added afterwards and hashed together with the earlier ones.
 */
#include "GraphClient/ContentHasher.h"

#include <QtEndian>

namespace kelvo {

namespace {

// `b` must lie between 1 and 63: with 0 the right shift would be by 64, which is undefined.
constexpr quint64 rotl(quint64 x, int b)
{
    return (x << b) | (x >> (64 - b));
}

struct SipState
{
    quint64 v0, v1, v2, v3;

    void round()
    {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }

    void compress(quint64 m)
    {
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
};

quint64 sipHash24(quint64 k0, quint64 k1, const QByteArray &data)
{
    SipState s { k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
        k1 ^ 0x7465646279746573ULL };
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype length = data.size();
    const qsizetype whole = length - length % 8;
    for (qsizetype i = 0; i < whole; i += 8)
        s.compress(qFromLittleEndian<quint64>(bytes + i));
    // The final block holds the 0 to 7 leftover bytes and, in its top byte, the length modulo 256.
    // For 10 bytes, bytes 8 and 9 go to shifts 0 and 8 and the value 10 to shift 56. It is
    // compressed even when nothing is left over.
    quint64 last = quint64(length & 0xff) << 56;
    for (qsizetype i = whole; i < length; ++i)
        last |= quint64(bytes[i]) << (8 * (i - whole));
    s.compress(last);
    s.v2 ^= 0xff;
    for (int i = 0; i < 4; ++i)
        s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

} // namespace

void ContentHasher::appendInteger(quint64 value)
{
    // The fixed byte order makes the hash the same on machines of either endianness.
    uchar buffer[8];
    qToLittleEndian(value, buffer);
    m_bytes.append(reinterpret_cast<const char *>(buffer), 8);
}

void ContentHasher::add(const QString &value)
{
    tag('s');
    const QByteArray utf8 = value.toUtf8();
    appendInteger(quint64(utf8.size()));
    m_bytes.append(utf8);
}

void ContentHasher::add(bool value)
{
    tag('b');
    m_bytes.append(value ? '\1' : '\0');
}

void ContentHasher::add(qint64 value)
{
    tag('i');
    appendInteger(quint64(value));
}

void ContentHasher::add(const std::optional<QDateTime> &value)
{
    tag('d');
    m_bytes.append(value ? '\1' : '\0');
    if (value)
        appendInteger(quint64(value->toMSecsSinceEpoch()));
}

void ContentHasher::add(const std::optional<QString> &value)
{
    tag('o');
    m_bytes.append(value ? '\1' : '\0');
    // The nested call writes its own tag and length, so a present but empty string differs from an
    // absent one.
    if (value)
        add(*value);
}

quint64 ContentHasher::finish() const
{
    // SipHash takes two 64-bit keys; the second is derived from the seed, complemented first and
    // then multiplied modulo 2^64.
    return sipHash24(m_seed, ~m_seed * 0x9e3779b97f4a7c15ULL, m_bytes);
}

} // namespace kelvo
