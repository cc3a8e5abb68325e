#include "quietwatch.h"

namespace platform {

SampledSource::SampledSource(int intervalMs) { m_timer.setInterval(intervalMs); }

void SampledSource::start()
{
    connect(&m_timer, &QTimer::timeout, this, &SampledSource::sample);
    sample();
    m_timer.start();
}

void SampledSource::sample()
{
    quint64 first = 0, second = 0;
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

} // namespace platform
