/*
 * Turns one-line descriptions into notebooks, notes and assets in a test store, so that a test can
 * state its library as data. build() takes the lines in order and passes each one to notebook(),
 * note() or findNote(), which share the main context of the one store. A notebook is made when a
 * path first names it and reused from then on, while each note line makes another note. An asset
 * line looks its note up, so it has to come after the line of that note.
 */
#pragma once

#include "PersistenceKit/Asset.h"
#include "PersistenceKit/KelvoStore.h"
#include "PersistenceKit/ModelContext.h"
#include "PersistenceKit/Note.h"
#include "PersistenceKit/Notebook.h"
#include "../support/TestStore.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace kelvo::test {

// A notes library in an in-memory store, built from compact lines:
//   "nb:Work/Sub"                  a notebook (and the ones above it)
//   "note:Work|Plan=text"          a note titled Plan in Work ("note:|Plan" outside every notebook)
//   "trash:Work|Old=text"          the same, in the Trash
//   "asset:Work|Plan|img.png=data" an asset of that note ("…|img.png" alone: no data)
class LibraryFixture
{
public:
    LibraryFixture()
    {
        m_store = openTestStore(m_dir.filePath(QStringLiteral("store")));
    }

    ModelContext &context() const { return m_store->mainContext(); }
    // A place in the temporary folder, for files a test needs beside the store. Nothing is
    // created, and the name "store" is already given to the store.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    void build(const QStringList &lines)
    {
        for (const QString &line : lines) {
            // The first colon ends the kind, so later ones belong to the rest: "note:|a/b:c=x" is
            // a note titled "a/b:c".
            const qsizetype colon = line.indexOf(u':');
            const QString kind = line.left(colon);
            const QString rest = line.mid(colon + 1);
            const qsizetype equals = rest.indexOf(u'=');
            const QString where = equals < 0 ? rest : rest.left(equals);
            // No "=" and an empty value differ: "asset:|N|a.png" has no data, "asset:|N|a.png="
            // has data of zero bytes.
            const std::optional<QString> value
                = equals < 0 ? std::nullopt : std::optional(rest.mid(equals + 1));
            if (kind == u"nb") {
                notebook(where);
            } else if (kind == u"note" || kind == u"trash") {
                note(where, value.value_or(QString()), kind == u"trash");
            } else if (kind == u"asset") {
                const qsizetype bar = where.lastIndexOf(u'|');
                auto asset = std::make_shared<Asset>(where.mid(bar + 1), AssetKind::image,
                    value ? std::optional(value->toUtf8()) : std::nullopt);
                context().insert(asset);
                asset->setNote(findNote(where.left(bar)));
            }
        }
    }

    // Walks the path from the top, finding or making one notebook per level, and returns the last.
    // An empty path has no levels and gives null, which note() uses for a note outside every
    // notebook.
    Notebook *notebook(const QString &path)
    {
        Notebook *parent = nullptr;
        for (const QString &name : path.split(u'/', Qt::SkipEmptyParts)) {
            Notebook *found = nullptr;
            const QList<Notebook *> siblings = parent ? parent->children() : topLevel();
            for (Notebook *candidate : siblings) {
                if (candidate->name() == name)
                    found = candidate;
            }
            if (!found) {
                auto made = Notebook::create(name, parent);
                context().insert(made);
                found = made.get();
            }
            parent = found;
        }
        return parent;
    }

    Note *note(const QString &where, const QString &content, bool trashed)
    {
        const qsizetype bar = where.indexOf(u'|');
        auto made = std::make_shared<Note>(content, where.mid(bar + 1));
        if (trashed)
            made->setDeletedAt(QDateTime::currentDateTimeUtc());
        context().insert(made);
        made->setNotebook(notebook(where.left(bar)));
        return made.get();
    }

    // Matches the title and the whole notebook path, exactly. A miss ends the test program, since
    // qFatal() does not return.
    Note *findNote(const QString &where) const
    {
        const qsizetype bar = where.indexOf(u'|');
        for (Note *candidate : context().fetch<Note>()) {
            const Notebook *book = candidate->notebook();
            if (candidate->title() == where.mid(bar + 1)
                && (book ? pathOf(*book) : QString()) == where.left(bar))
                return candidate;
        }
        qFatal("No note %s", qUtf8Printable(where));
    }

private:
    QList<Notebook *> topLevel() const
    {
        FetchDescriptor<Notebook> query;
        query.predicate = [](const Notebook &notebook) { return !notebook.parent(); };
        return context().fetch(query);
    }

    static QString pathOf(const Notebook &notebook)
    {
        return notebook.parent() ? pathOf(*notebook.parent()) + u'/' + notebook.name() : notebook.name();
    }

    // Declared before m_store, so that it is destroyed after the store whose path lies in it.
    QTemporaryDir m_dir;
    std::unique_ptr<KelvoStore> m_store;
};

} // namespace kelvo::test
