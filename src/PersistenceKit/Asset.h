#pragma once

#include "PersistenceKit/AssetKind.h"
#include "PersistenceKit/Record.h"

#include <QDateTime>
#include <QUuid>

namespace kelvo {

class Note;

// The persistent record of an image, drawing or file embedded in a note
// (synced part). The note's text addresses it as relativePath(). `data` is
// kept outside the record's row and read on first access; `drawingData` is
// opaque bytes of the drawing canvas. `note` is the inverse of Note::assets.
class Asset final : public Record
{
public:
    // A new asset, not yet inserted. The file name is stored as given.
    explicit Asset(const QString &filename = QString(), AssetKind kind = AssetKind::image,
        std::optional<QByteArray> data = std::nullopt);
    explicit Asset(LoadingRecord);
    ~Asset() override;

    QUuid id() const { return m_id; }
    void setId(const QUuid &id) { assign(m_id, id); }
    QString filename() const { return m_filename; }
    void setFilename(const QString &filename) { assign(m_filename, filename); }
    // The file name reduced to one safe path component for use on disk; none
    // when nothing usable is left.
    std::optional<QString> diskFileName() const;
    QString kindRaw() const { return m_kindRaw; }
    void setKindRaw(const QString &raw) { assign(m_kindRaw, raw); }
    // drawing and file by exact raw value; image for every other value.
    AssetKind kind() const;
    void setKind(AssetKind kind) { setKindRaw(rawValue(kind)); }
    std::optional<QByteArray> data() const { return m_data.get(*this); }
    void setData(std::optional<QByteArray> data);
    std::optional<QByteArray> drawingData() const { return m_drawingData; }
    void setDrawingData(const std::optional<QByteArray> &data) { assign(m_drawingData, data); }
    QDateTime createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime &at) { assign(m_createdAt, at); }

    Note *note() const { return m_note; }
    void setNote(Note *note);

    // "assets/" followed by the file name, nothing escaped or added: the link
    // target in the note's text. Not a path to join on disk: see diskFileName().
    QString relativePath() const;

private:
    friend class SchemaBuilder;

    QUuid m_id;
    QString m_filename;
    QString m_kindRaw;
    ExternalBytes m_data;
    std::optional<QByteArray> m_drawingData;
    QDateTime m_createdAt;
    Note *m_note = nullptr;
};

} // namespace kelvo
