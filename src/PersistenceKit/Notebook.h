#pragma once

#include "PersistenceKit/Record.h"

#include <QDateTime>
#include <QUuid>

namespace kelvo {

class Note;

// The persistent record of one node of the notebook tree (synced part).
// `children` and `notes` cascade: deleting a notebook deletes its subtree and
// every note filed in it. The records do not check the shape of the tree.
class Notebook final : public Record
{
public:
    // A new top-level notebook, not yet inserted: fresh id, empty icon name,
    // order 0, created now.
    explicit Notebook(const QString &name = QString());
    explicit Notebook(LoadingRecord);
    // A new notebook under `parent` (none: top level). It is among the
    // parent's children at once, and when the parent is in a context it is
    // inserted into that context at once, as setParent() would; the caller
    // saves. A constructor cannot do this: linking needs the shared owner.
    static std::shared_ptr<Notebook> create(const QString &name, Notebook *parent);
    ~Notebook() override;

    QUuid id() const { return m_id; }
    void setId(const QUuid &id) { assign(m_id, id); }
    QString name() const { return m_name; }
    void setName(const QString &name) { assign(m_name, name); }
    QString iconName() const { return m_iconName; }
    void setIconName(const QString &name) { assign(m_iconName, name); }
    qint64 manualOrder() const { return m_manualOrder; }
    void setManualOrder(qint64 order) { assign(m_manualOrder, order); }
    QDateTime createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime &at) { assign(m_createdAt, at); }

    Notebook *parent() const { return m_parent; }
    void setParent(Notebook *parent);
    const QList<Notebook *> &children() const { return m_children; }
    const QList<Note *> &notes() const { return m_notes; }

    // The order of siblings: by manualOrder, then by name as a file browser
    // orders names (case-insensitive, digit runs by value, the user's locale).
    static bool sortsBefore(const Notebook &lhs, const Notebook &rhs);

private:
    friend class SchemaBuilder;
    using Record::setParent;

    QUuid m_id;
    QString m_name;
    QString m_iconName;
    qint64 m_manualOrder = 0;
    QDateTime m_createdAt;
    Notebook *m_parent = nullptr;
    QList<Notebook *> m_children;
    QList<Note *> m_notes;
};

} // namespace kelvo
