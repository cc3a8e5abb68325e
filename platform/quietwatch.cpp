/*
 * Turns samples of two counters, taken on a timer, into readings: each sample is compared with the
 * one before, and a subclass makes the growth a rate or a share.
 */
#include "quietwatch.h"

#include <algorithm>

namespace platform {

PolledSource::PolledSource(int intervalMs) { m_timer.setInterval(intervalMs); }

void PolledSource::start()
{
    connect(&m_timer, &QTimer::timeout, this, &PolledSource::poll);
    poll();
    m_timer.start();
}

void SampledSource::poll()
{
    quint64 first = 0, second = 0;
    // A failed read keeps the last sample and clock, so the next reading spans the gap.
    if (!read(first, second)) return;
    qint64 ms = -1;
    if (m_since.isValid()) ms = m_since.restart();
    else m_since.start();
    // A counter that went back (an interface gone) gives no reading, only a new start.
    if (ms > 0 && first >= m_first && second >= m_second)
        Q_EMIT reading(between(first - m_first, second - m_second, ms));
    m_first = first;
    m_second = second;
}

QuietReading TrafficSource::between(quint64 received, quint64 sent, qint64 ms)
{
    return {double(received + sent) / 1024.0 * 1000.0 / double(ms), false};
}

QuietReading BusyShareSource::between(quint64 total, quint64 idle, qint64)
{
    if (total == 0) return {0, false};
    // The cap keeps the subtraction from wrapping; 150 idle of 200 gives 25 %.
    return {100.0 * double(total - std::min(idle, total)) / double(total), false};
}

} // namespace platform
