#include "quietwatch.h"

#include <QTimer>

// The interface table's types need the socket headers first.
#include <windows.h>
#include <winsock2.h>
#include <ws2ipdef.h>

#include <iphlpapi.h>

namespace platform {

namespace {

// Bytes received and sent on every interface but loopback (GetIfTable2).
class NetworkSource : public SampledSource
{
public:
    using SampledSource::SampledSource;

protected:
    bool read(quint64 &received, quint64 &sent) override
    {
        MIB_IF_TABLE2 *table = nullptr;
        if (GetIfTable2(&table) != NO_ERROR) return false;
        for (ULONG i = 0; i < table->NumEntries; ++i) {
            const MIB_IF_ROW2 &row = table->Table[i];
            if (row.Type == IF_TYPE_SOFTWARE_LOOPBACK) continue;
            received += row.InOctets;
            sent += row.OutOctets;
        }
        FreeMibTable(table);
        return true;
    }
    QuietReading between(quint64 received, quint64 sent, qint64 ms) override
    {
        return {double(received + sent) / 1024.0 * 1000.0 / double(ms), false};
    }
};

quint64 ticks(const FILETIME &time) { return (quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// The whole machine's time (GetSystemTimes: kernel time includes idle time).
class ProcessorSource : public SampledSource
{
public:
    using SampledSource::SampledSource;

protected:
    bool read(quint64 &total, quint64 &idle) override
    {
        FILETIME idleTime, kernelTime, userTime;
        if (!GetSystemTimes(&idleTime, &kernelTime, &userTime)) return false;
        total = ticks(kernelTime) + ticks(userTime);
        idle = ticks(idleTime);
        return true;
    }
    QuietReading between(quint64 total, quint64 idle, qint64) override
    {
        if (total == 0) return {0, false};
        return {100.0 * double(total - std::min(idle, total)) / double(total), false};
    }
};

// The battery as GetSystemPowerStatus tells it, asked every interval; no answer where there is none.
class BatterySource : public QuietSource
{
public:
    explicit BatterySource(int intervalMs) { m_timer.setInterval(intervalMs); }
    void start() override
    {
        connect(&m_timer, &QTimer::timeout, this, &BatterySource::sample);
        sample();
        m_timer.start();
    }

private:
    void sample()
    {
        SYSTEM_POWER_STATUS status;
        if (!GetSystemPowerStatus(&status) || (status.BatteryFlag & 128) || status.BatteryLifePercent > 100) return;
        Q_EMIT reading({double(status.BatteryLifePercent), status.ACLineStatus == 1});
    }

    QTimer m_timer;
};

// Nothing here tells playback: never a reading (canWatch says no, so none is armed).
class SilentSource : public QuietSource
{
public:
    void start() override {}
};

} // namespace

std::unique_ptr<QuietSource> createQuietSource(QuietKind kind, int intervalMs)
{
    switch (kind) {
    case QuietKind::Network: return std::make_unique<NetworkSource>(intervalMs);
    case QuietKind::Processor: return std::make_unique<ProcessorSource>(intervalMs);
    case QuietKind::Playback: return std::make_unique<SilentSource>();
    case QuietKind::Battery: return std::make_unique<BatterySource>(intervalMs);
    }
    return nullptr;
}

bool canWatch(QuietKind kind) { return kind != QuietKind::Playback; }

bool hasBattery()
{
    SYSTEM_POWER_STATUS status;
    return GetSystemPowerStatus(&status) && !(status.BatteryFlag & 128) && status.BatteryLifePercent <= 100;
}

void askForBattery(QObject *context, const std::function<void(bool)> &answer)
{
    QMetaObject::invokeMethod(
        context, [answer, present = hasBattery()] { answer(present); }, Qt::QueuedConnection);
}

} // namespace platform
