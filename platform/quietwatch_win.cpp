#include "quietwatch.h"

#include <QTimer>

// The interface table's types need the socket headers first.
#include <windows.h>
#include <winsock2.h>
#include <ws2ipdef.h>

#include <audiopolicy.h>
#include <iphlpapi.h>
#include <mmdeviceapi.h>
#include <optional>

namespace platform {

namespace {

// Bytes received and sent on every interface but loopback (GetIfTable2).
class NetworkSource : public TrafficSource
{
public:
    using TrafficSource::TrafficSource;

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
};

quint64 ticks(const FILETIME &time) { return (quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// The whole machine's time (GetSystemTimes: kernel time includes idle time).
class ProcessorSource : public BusyShareSource
{
public:
    using BusyShareSource::BusyShareSource;

protected:
    bool read(quint64 &total, quint64 &idle) override
    {
        FILETIME idleTime, kernelTime, userTime;
        if (!GetSystemTimes(&idleTime, &kernelTime, &userTime)) return false;
        total = ticks(kernelTime) + ticks(userTime);
        idle = ticks(idleTime);
        return true;
    }
};

// The battery as GetSystemPowerStatus tells it, asked every interval; no answer where there is none.
class BatterySource : public PolledSource
{
public:
    using PolledSource::PolledSource;

private:
    void poll() override
    {
        SYSTEM_POWER_STATUS status;
        if (!GetSystemPowerStatus(&status) || (status.BatteryFlag & 128) || status.BatteryLifePercent > 100) return;
        Q_EMIT reading({double(status.BatteryLifePercent), status.ACLineStatus == 1});
    }
};

// A COM interface held for a scope.
template <class T> struct Held
{
    T *p = nullptr;
    Held() = default;
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    ~Held()
    {
        if (p) p->Release();
    }
    T *operator->() const { return p; }
    void **out() { return reinterpret_cast<void **>(&p); }
};

// The audio sessions playing on the default output device, other programs' only; nothing where the
// system has no such device or will not tell.
std::optional<int> playingSessions()
{
    // COM for this thread, whichever way the window's toolkit started it already.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::optional<int> playing;
    {
        Held<IMMDeviceEnumerator> devices;
        Held<IMMDevice> device;
        Held<IAudioSessionManager2> manager;
        Held<IAudioSessionEnumerator> sessions;
        int count = 0;
        if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                       devices.out()))
            && SUCCEEDED(
                devices->GetDefaultAudioEndpoint(eRender, eConsole, reinterpret_cast<IMMDevice **>(device.out())))
            && SUCCEEDED(device->Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr, manager.out()))
            && SUCCEEDED(manager->GetSessionEnumerator(reinterpret_cast<IAudioSessionEnumerator **>(sessions.out())))
            && SUCCEEDED(sessions->GetCount(&count))) {
            playing = 0;
            for (int i = 0; i < count; ++i) {
                Held<IAudioSessionControl> control;
                Held<IAudioSessionControl2> details;
                AudioSessionState state = AudioSessionStateInactive;
                DWORD process = 0;
                if (FAILED(sessions->GetSession(i, reinterpret_cast<IAudioSessionControl **>(control.out())))
                    || FAILED(control->GetState(&state)) || state != AudioSessionStateActive)
                    continue;
                if (SUCCEEDED(control->QueryInterface(__uuidof(IAudioSessionControl2), details.out()))
                    && SUCCEEDED(details->GetProcessId(&process)) && process == GetCurrentProcessId())
                    continue;
                ++*playing;
            }
        }
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return playing;
}

// Playback as the default output device's audio sessions tell it, asked every interval: Windows has
// no media-player bus to follow.
class PlaybackSource : public PolledSource
{
public:
    using PolledSource::PolledSource;

private:
    void poll() override
    {
        if (const std::optional<int> playing = playingSessions()) Q_EMIT reading({double(*playing), false});
    }
};

} // namespace

std::unique_ptr<QuietSource> createQuietSource(QuietKind kind, int intervalMs)
{
    switch (kind) {
    case QuietKind::Network: return std::make_unique<NetworkSource>(intervalMs);
    case QuietKind::Processor: return std::make_unique<ProcessorSource>(intervalMs);
    case QuietKind::Playback: return std::make_unique<PlaybackSource>(intervalMs);
    case QuietKind::Battery: return std::make_unique<BatterySource>(intervalMs);
    }
    return nullptr;
}

bool canWatch(QuietKind) { return true; }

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
