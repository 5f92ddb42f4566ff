#pragma once

#include "FileAccessKit/SecurityBookmark.h"
#include "KelvoState/LinkedFolders/LinkedFoldersState.h"
#include "PersistenceKit/LinkedFolderRef.h"
#include "StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace kelvo::test {

// A store, a temporary folder to link folders from, and the linked folders
// state over them (watchers with a short latency), counting onChange calls.
// One per test function.
class LinkedFoldersFixture
{
public:
    static constexpr std::chrono::milliseconds latency { 40 };

    LinkedFoldersFixture()
    {
        if (!m_dir.isValid())
            qFatal("Cannot make a temporary folder");
        m_base = QFileInfo(m_dir.path()).canonicalFilePath();
    }

    ModelContext &context() const { return store.context(); }
    LinkedFoldersState &state()
    {
        if (!m_state) {
            m_state = std::make_unique<LinkedFoldersState>(context());
            m_state->setWatchLatency(latency);
            QObject::connect(m_state.get(), &LinkedFoldersState::changed, m_state.get(), [this] { ++changes; });
        }
        return *m_state;
    }
    void dropState() { m_state.reset(); }

    // Paths below the temporary folder, which is canonical.
    QString path(const QString &relative) const { return m_base + QLatin1Char('/') + relative; }

    // "a/b/" makes a folder, anything else a file with the given text.
    void add(const QStringList &entries, const QString &text = QString()) const
    {
        for (const QString &entry : entries) {
            if (entry.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(path(entry)));
                continue;
            }
            QVERIFY(QDir().mkpath(QFileInfo(path(entry)).path()));
            QFile file(path(entry));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text.toUtf8());
        }
    }
    QString text(const QString &relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool exists(const QString &relative) const { return QFileInfo::exists(path(relative)); }

    // A stored record of a linked folder, with a link to the folder at
    // `relative` (made now), or with the given link data.
    LinkedFolderRef *record(const QString &name, const QString &relative, qint64 order)
    {
        QDir().mkpath(path(relative));
        FileResult<QByteArray> bookmark = SecurityBookmark::make(path(relative));
        if (!bookmark)
            qFatal("Cannot link a test folder: %s", qUtf8Printable(bookmark.error().message));
        return recordWithData(name, bookmark.take(), order);
    }
    LinkedFolderRef *recordWithData(const QString &name, const std::optional<QByteArray> &data, qint64 order)
    {
        LinkedFolderRef *record = store.insert<LinkedFolderRef>(name, data);
        record->setManualOrder(order);
        return record;
    }

    // Links the folder at `relative` (made when missing) and returns it.
    const LinkedFolder &link(const QString &relative)
    {
        QDir().mkpath(path(relative));
        state().linkFolder(QUrl::fromLocalFile(path(relative)));
        return state().folders().constLast();
    }

    StoreFixture store;
    int changes = 0;

private:
    QTemporaryDir m_dir;
    QString m_base;
    std::unique_ptr<LinkedFoldersState> m_state;
};

} // namespace kelvo::test
