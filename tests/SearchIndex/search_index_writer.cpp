// A child process for the search index crash test: replaces the index's rows
// round after round until it is killed, and writes the number of each round
// whose replaceAll returned to stdout.
//
//   search_index_writer <database path> <first round>

#include "SearchIndex/SearchIndex.h"
#include "SearchIndexWriterRounds.h"

#include <QCoreApplication>
#include <cstdio>

using namespace kelvo;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: search_index_writer <database path> <first round>\n");
        return 1;
    }
    StoreResult<std::unique_ptr<SearchIndex>> opened = SearchIndex::open(arguments[1]);
    if (!opened) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(opened.error().message));
        return 2;
    }
    std::unique_ptr<SearchIndex> index = opened.take();
    for (qint64 round = arguments[2].toLongLong();; ++round) {
        if (const std::optional<StoreError> error = index->replaceAll(searchWriterEntries(round))) {
            std::fprintf(stderr, "replaceAll failed: %s\n", qPrintable(error->message));
            return 3;
        }
        std::printf("%lld\n", static_cast<long long>(round));
        std::fflush(stdout);
    }
}
