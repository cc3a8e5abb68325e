#pragma once

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

namespace quorvane {

// With QUORVANE_STARTUP_TRACE set, prints how long start-up took up to each mark (bench/startup.sh
// profiles with it); otherwise costs one test.
inline void startupMark(const char *what)
{
    static const bool on = std::getenv("QUORVANE_STARTUP_TRACE") != nullptr;
    static QElapsedTimer clock;
    if (!on) return;
    if (!clock.isValid()) clock.start();
    std::fprintf(stderr, "startup %6.1f ms  %s\n", double(clock.nsecsElapsed()) / 1e6, what);
}

} // namespace quorvane
