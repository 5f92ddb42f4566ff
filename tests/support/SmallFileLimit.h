#pragma once

#include <QTest>
#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace kelvo::test {

// Runs `body` with writes limited to 4 KiB per file, so that writing a
// larger file starts and fails part-way with EFBIG, as on a full disk (also
// for root, whom permissions do not stop).
inline void withSmallFileLimit(const std::function<void()> &body)
{
    rlimit old {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    body();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

} // namespace kelvo::test
