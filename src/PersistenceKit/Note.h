#pragma once

#include "PersistenceKit/Record.h"

#include <QDateTime>
#include <QUuid>

namespace kelvo {

class Asset;
class Notebook;

// The persistent record of one Markdown note (synced part). The title is
// stored in its own right, never derived from the content. `notebook` is the
// inverse of Notebook::notes; `assets` cascades.
class Note final : public Record
{
public:
    // A new note, not yet inserted: created and modified now, outside every
    // notebook, no assets.
    explicit Note(const QString &content = QString(), const QString &title = QString());
    explicit Note(LoadingRecord);
    ~Note() override;

    QUuid id() const { return m_id; }
    void setId(const QUuid &id) { assign(m_id, id); }
    // Read from the store when asked for, unless changed and not saved yet:
    // the context does not keep every note's text in memory.
    QString content() const { return m_content.get(*this); }
    void setContent(const QString &content)
    {
        if (m_content.set(*this, content))
            didChange();
    }
    // Changes with every setContent() that changed the text.
    quint32 contentRevision() const { return m_content.revision(); }
    // Whether the text is held in memory (a new note's, or an edit not saved
    // yet) rather than read from the store when asked for.
    bool holdsContent() const { return m_content.isHeld(); }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { assign(m_title, title); }
    QDateTime createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime &at) { assign(m_createdAt, at); }
    QDateTime modifiedAt() const { return m_modifiedAt; }
    void setModifiedAt(const QDateTime &at) { assign(m_modifiedAt, at); }
    std::optional<QDateTime> deletedAt() const { return m_deletedAt; }
    void setDeletedAt(const std::optional<QDateTime> &at) { assign(m_deletedAt, at); }

    Notebook *notebook() const { return m_notebook; }
    void setNotebook(Notebook *notebook);
    // In the order the assets joined the note.
    const QList<Asset *> &assets() const { return m_assets; }

private:
    friend class SchemaBuilder;

    QUuid m_id;
    DeferredText m_content;
    QString m_title;
    QDateTime m_createdAt;
    QDateTime m_modifiedAt;
    std::optional<QDateTime> m_deletedAt;
    Notebook *m_notebook = nullptr;
    QList<Asset *> m_assets;
};

} // namespace kelvo
