#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace kelvo {

class BackgroundPhoto;
class ModelContext;

// The user's own background photos: a background id "photo:" + name names
// the BackgroundPhoto record of that name (the name is everything after the
// prefix, colons included; the prefix is compared case-sensitively).
//
// Decoded photos are kept in one cache for the whole process, keyed by the
// whole background id, holding at most cacheLimit images; it starts empty at
// each launch and loses entries only by its own eviction and by
// deletePhoto(). Main thread only.
namespace BackgroundPhotoStore {

inline constexpr QLatin1StringView photoPrefix("photo:");
inline constexpr int maxPixelSize = 2400;
inline constexpr int cacheLimit = 8;

// Whether `id` is an own-photo id, and the photo name it names.
bool isPhotoID(const std::optional<QString> &id);
std::optional<QString> photoName(const std::optional<QString> &id);
// The background id of the photo named `name`.
QString photoID(const QString &name);

// The image of an own-photo id: from the cache when it holds the id (asked
// before `photos` is looked at), else decoded from the first of `photos`
// with the name and cached. Null for no id, another kind of id, a missing
// photo, a photo without bytes or bytes that do not decode (nothing is
// cached then, so the next call tries again).
QImage image(const std::optional<QString> &id, const QList<BackgroundPhoto *> &photos);

// Decodes `data` upright (its orientation tag applied), at most
// `maxPixelSize` pixels on either side with its aspect ratio kept, one
// device pixel per point. Bytes the reader cannot scale are decoded at full
// size; null when they do not decode at all.
QImage downsampledImage(const QByteArray &data, int maxPixelSize = BackgroundPhotoStore::maxPixelSize);

// Drops an own-photo id from the cache and deletes every photo record of its
// name, then saves. Nothing for no id or another kind of id; a failed fetch
// or save is not reported (the deletion stays pending in the context).
void deletePhoto(const std::optional<QString> &id, ModelContext &context);

// What the cache holds, for tests.
bool isCached(const QString &id);
int cachedCount();

} // namespace BackgroundPhotoStore

} // namespace kelvo
