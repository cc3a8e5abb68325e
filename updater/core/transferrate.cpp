/*
 * Derives a transfer's speed from the first and last sample of a sliding window. add maintains the
 * window and relies on times that do not run backwards; bytesPerSecond reads it, and secondsLeft
 * builds on that rate.
 */
#include "transferrate.h"

#include <QLocale>

namespace fetchwick {

namespace {
constexpr qint64 kWindowMs = 5000;
constexpr qint64 kLeastMs = 1000;
} // namespace

void TransferRate::add(qint64 received, qint64 atMs)
{
    m_samples.append({received, atMs});
    // The oldest sample kept is the last one at least a window old: the rate spans a whole window.
    while (m_samples.size() > 2 && atMs - m_samples.at(1).atMs >= kWindowMs) m_samples.removeFirst();
}

std::optional<qint64> TransferRate::bytesPerSecond() const
{
    if (m_samples.size() < 2) return std::nullopt;
    const Sample &first = m_samples.first();
    const Sample &last = m_samples.last();
    const qint64 span = last.atMs - first.atMs;
    if (span < kLeastMs) return std::nullopt;
    // Multiplied before dividing, as whole numbers lose the fraction: 1500 bytes in 2000 ms give
    // 750, the other way round 0.
    return (last.received - first.received) * 1000 / span;
}

std::optional<qint64> TransferRate::secondsLeft(qint64 total) const
{
    const std::optional<qint64> rate = bytesPerSecond();
    if (!rate || *rate <= 0 || total <= 0 || m_samples.isEmpty()) return std::nullopt;
    const qint64 left = std::max<qint64>(0, total - m_samples.last().received);
    // Rounds up, so 0 appears only when nothing is left: 1001 bytes at 500 a second give 3.
    return (left + *rate - 1) / *rate;
}

QString TransferRate::rateText(qint64 bytesPerSecond)
{
    return QLocale().formattedDataSize(bytesPerSecond, 1, QLocale::DataSizeTraditionalFormat) + QStringLiteral("/s");
}

QString TransferRate::durationText(qint64 seconds)
{
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    const auto two = [](qint64 n) -> QString { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (h > 0) return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
    return QString::number(m) + QLatin1Char(':') + two(s);
}

} // namespace fetchwick
