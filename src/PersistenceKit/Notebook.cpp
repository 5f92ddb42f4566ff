#include "PersistenceKit/Notebook.h"

#include "PersistenceKit/NameCollation.h"
#include "PersistenceKit/Schema.h"

namespace kelvo {

Notebook::Notebook(const QString &name)
    : Record(Schema::shared().notebook)
    , m_id(QUuid::createUuid())
    , m_name(name)
    , m_createdAt(QDateTime::currentDateTimeUtc())
{ }

std::shared_ptr<Notebook> Notebook::create(const QString &name, Notebook *parent)
{
    auto notebook = std::make_shared<Notebook>(name);
    if (parent)
        notebook->setParent(parent);
    return notebook;
}

Notebook::Notebook(LoadingRecord)
    : Record(Schema::shared().notebook)
{ }

Notebook::~Notebook()
{
    unlinkAll();
}

void Notebook::setParent(Notebook *parent)
{
    Record::setParent(Schema::shared().notebookInParent, parent);
}

bool Notebook::sortsBefore(const Notebook &lhs, const Notebook &rhs)
{
    if (lhs.m_manualOrder != rhs.m_manualOrder)
        return lhs.m_manualOrder < rhs.m_manualOrder;
    // Making a collator is costly and sorting compares often: keep one per
    // thread and make it anew only when the default locale has changed.
    // The collator's own locale may stand in for the default one (the C
    // locale), so the default it was made for is kept beside it.
    thread_local std::optional<QCollator> collator;
    thread_local QLocale madeFor;
    const QLocale locale;
    if (!collator || madeFor != locale) {
        collator = nameCollator(locale);
        madeFor = locale;
    }
    return collator->compare(lhs.m_name, rhs.m_name) < 0;
}

} // namespace kelvo
