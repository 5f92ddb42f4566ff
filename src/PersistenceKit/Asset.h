#pragma once

#include "PersistenceKit/FileRecord.h"

namespace kelvo {

class Note;

// The persistent record of an image, drawing or file embedded in a note
// (synced part). The note's text addresses it as relativePath(). A raw kind
// that names no kind reads as image. `drawingData` is opaque bytes of the
// drawing canvas. `note` is the inverse of Note::assets.
class Asset final : public FileRecord
{
public:
    // A new asset, not yet inserted. The file name is stored as given.
    explicit Asset(const QString &filename = QString(), AssetKind kind = AssetKind::image,
        std::optional<QByteArray> data = std::nullopt);
    explicit Asset(LoadingRecord);
    ~Asset() override;

    std::optional<QByteArray> drawingData() const { return m_drawingData; }
    void setDrawingData(const std::optional<QByteArray> &data) { assign(m_drawingData, data); }

    Note *note() const { return m_note; }
    void setNote(Note *note);

    // "assets/" followed by the file name, nothing escaped or added: the link
    // target in the note's text. Not a path to join on disk: see diskFileName().
    QString relativePath() const;

private:
    friend class SchemaBuilder;

    std::optional<QByteArray> m_drawingData;
    Note *m_note = nullptr;
};

} // namespace kelvo
