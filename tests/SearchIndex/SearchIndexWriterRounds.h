#pragma once

#include "SearchIndex/IndexEntry.h"

#include <QList>

// What the search index writer's round `round` writes, shared by the writer
// and the test that checks what a killed writer left.

namespace kelvo {

inline qsizetype searchWriterRowCount(qint64 round)
{
    return 200 + (round % 5) * 100;
}

inline QList<IndexEntry> searchWriterEntries(qint64 round)
{
    QList<IndexEntry> entries;
    const QString title = QStringLiteral("round %1").arg(round);
    for (qsizetype i = 0; i < searchWriterRowCount(round); ++i) {
        const QString content = QStringLiteral("word%1 ").arg(i % 97).repeated(120);
        entries.append(IndexEntry { SearchKind::note, QStringLiteral("%1:%2").arg(round).arg(i), title,
            QStringLiteral("subtitle"), content });
    }
    return entries;
}

} // namespace kelvo
