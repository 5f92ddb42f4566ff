#pragma once

#include "PersistenceKit/ModelContext.h"

#include <QObject>
#include <QPointer>

namespace kelvo {

// The signal side of a live query (a template cannot declare signals).
class LiveQueryBase : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveQueryBase)

public:
    using QObject::QObject;

Q_SIGNALS:
    // The results changed: a record joined, left or moved, or a field of a
    // record of the queried type changed. Views redraw from results().
    void resultsChanged();
};

// The records of one type that match a fetch descriptor, kept up to date: the
// query is evaluated again after each coalesced change of its context. The
// results are the context's own record objects; a deleted record leaves them
// at the next evaluation. Main thread only; the context must outlive the query
// or be destroyed with it (the query then keeps its last results).
template<typename T>
class LiveQuery final : public LiveQueryBase
{
public:
    LiveQuery(ModelContext &context, FetchDescriptor<T> descriptor, QObject *parent = nullptr)
        : LiveQueryBase(parent)
        , m_context(&context)
        , m_descriptor(std::move(descriptor))
        , m_results(context.fetch(m_descriptor))
    {
        connect(&context, &ModelContext::objectsDidChange, this, &LiveQuery::contextChanged);
    }

    const QList<T *> &results() const { return m_results; }
    const FetchDescriptor<T> &descriptor() const { return m_descriptor; }

    // Replaces the predicate, sort or limit, and evaluates at once.
    void setDescriptor(FetchDescriptor<T> descriptor)
    {
        m_descriptor = std::move(descriptor);
        update(true);
    }
    // Evaluates again now, for a predicate that depends on something outside
    // the store (the current day, a search text).
    void refresh() { update(true); }

private:
    void contextChanged(const QSet<PersistentIdentifier> &changed)
    {
        if (!m_context)
            return;
        const QString &entity = entityOf<T>().name();
        bool touched = false;
        std::vector<const T *> records;
        for (const PersistentIdentifier &id : changed) {
            if (id.entityName != entity)
                continue;
            touched = true;
            if (const T *record = m_context->template model<T>(id))
                records.push_back(record);
        }
        apply(m_context->refetch(m_descriptor, m_results, std::move(records)), touched);
    }

    void update(bool touched)
    {
        if (m_context)
            apply(m_context->fetch(m_descriptor), touched);
    }

    void apply(QList<T *> results, bool touched)
    {
        if (!touched && results == m_results)
            return;
        m_results = std::move(results);
        Q_EMIT resultsChanged();
    }

    QPointer<ModelContext> m_context;
    FetchDescriptor<T> m_descriptor;
    QList<T *> m_results;
};

} // namespace kelvo
