// Crash safety of replaceAll: a child process replaces the index's rows in a
// loop and is killed with SIGKILL at random moments; every time, the index
// opens and holds exactly the rows of one complete round.

#include "SearchIndex/SearchIndex.h"
#include "SearchIndexWriterRounds.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sqlite3.h>

using namespace kelvo;

class TestSearchIndexCrash : public QObject
{
    Q_OBJECT

private:
    // Each title with its number of rows, read with a plain connection.
    static QList<QPair<QString, qint64>> titleCounts(const QString &path)
    {
        sqlite3 *db = nullptr;
        QList<QPair<QString, qint64>> counts;
        if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
            return counts;
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT title, COUNT(*) FROM search GROUP BY title", -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            counts.append({ QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))),
                sqlite3_column_int64(statement, 1) });
        }
        sqlite3_finalize(statement);
        // The full-text index must agree with the rows it indexes.
        const int check = sqlite3_exec(
            db, "INSERT INTO search(search) VALUES('integrity-check')", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (check != SQLITE_OK)
            counts.append({ QStringLiteral("integrity-check failed"), check });
        return counts;
    }

    // The index opens and holds one whole round: the one the child reported
    // last, or the next, whose commit finished just before the kill.
    static void verifyIndex(const QString &path, qint64 &committed)
    {
        {
            StoreResult<std::unique_ptr<SearchIndex>> opened = SearchIndex::open(path);
            QVERIFY2(opened, "the index must open after every crash");
            StoreResult<QList<SearchHit>> hits = opened.value()->search(QStringLiteral("word5"), 5);
            QVERIFY(hits);
            if (committed > 0)
                QCOMPARE(hits.value().size(), 5);
        }
        const QList<QPair<QString, qint64>> counts = titleCounts(path);
        if (committed == 0 && counts.isEmpty())
            return;
        QCOMPARE(counts.size(), 1);
        const qint64 round = counts[0].first.section(u' ', 1).toLongLong();
        QVERIFY2(round == committed || round == committed + 1,
            qPrintable(QStringLiteral("stored %1, reported %2").arg(counts[0].first).arg(committed)));
        QCOMPARE(counts[0].second, searchWriterRowCount(round));
        committed = round;
    }

private Q_SLOTS:
    void killedWhileWritingKeepsOneWholeRound()
    {
        // Five databases side by side, each killed ten times: 50 kills.
        constexpr int databases = 5;
        constexpr int rounds = 10;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);

        std::vector<qint64> committed(databases, 0);
        int killedWhileRunning = 0;
        const auto pathOf = [&dir](int i) { return dir.filePath(QStringLiteral("%1/search.db").arg(i)); };
        for (int round = 0; round < rounds; ++round) {
            std::vector<std::unique_ptr<QProcess>> writers;
            for (int i = 0; i < databases; ++i) {
                writers.push_back(std::make_unique<QProcess>());
                writers.back()->start(QStringLiteral(KELVO_SEARCH_INDEX_WRITER),
                    { pathOf(i), QString::number(committed[size_t(i)] + 1) });
            }
            // Kill while writes are under way: after a child's first round,
            // at a random moment within its next few.
            for (int i = 0; i < databases; ++i) {
                QProcess &writer = *writers[size_t(i)];
                QVERIFY2(writer.waitForReadyRead(10000),
                    qPrintable(QString::fromLocal8Bit(writer.readAllStandardError())));
                QTest::qSleep(int(random.bounded(20)));
                ::kill(pid_t(writer.processId()), SIGKILL);
            }
            for (int i = 0; i < databases; ++i) {
                QProcess &writer = *writers[size_t(i)];
                QVERIFY(writer.waitForFinished(5000));
                if (writer.exitStatus() == QProcess::CrashExit)
                    ++killedWhileRunning;
                const QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
                for (const QByteArray &line : lines) {
                    if (!line.isEmpty())
                        committed[size_t(i)] = line.toLongLong();
                }
                verifyIndex(pathOf(i), committed[size_t(i)]);
                if (QTest::currentTestFailed())
                    return;
            }
        }
        QCOMPARE(killedWhileRunning, databases * rounds);
    }
};

QTEST_GUILESS_MAIN(TestSearchIndexCrash)
#include "tst_searchindexcrash.moc"
