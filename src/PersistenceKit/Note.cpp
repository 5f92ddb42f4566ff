/*
 * Fills a note's own fields on creation and leaves its links to Record, which works through the
 * shared schema.
 */
#include "PersistenceKit/Note.h"

#include "PersistenceKit/Notebook.h"
#include "PersistenceKit/Schema.h"

namespace kelvo {

Note::Note(const QString &content, const QString &title)
    : Record(Schema::shared().note)
    , m_id(QUuid::createUuid())
    , m_content(content)
    , m_title(title)
    , m_createdAt(QDateTime::currentDateTimeUtc())
    , m_modifiedAt(m_createdAt)
{ }

Note::Note(LoadingRecord)
    : Record(Schema::shared().note)
{ }

Note::~Note()
{
    // Must run here: m_notebook and m_assets are gone by ~Record().
    unlinkAll();
}

void Note::setNotebook(Notebook *notebook)
{
    setParent(Schema::shared().noteInNotebook, notebook);
}

} // namespace kelvo
