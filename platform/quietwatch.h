#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace platform {

// What "the computer is quiet" can be waited on for.
enum class QuietKind { Network, Processor, Playback, Battery };

// One reading of a quiet source.
struct QuietReading
{
    // network: KiB/s received and sent over all interfaces but loopback; processor: percent of the
    // whole machine busy; playback: media players playing; battery: percent charged
    double value = 0;
    bool charging = false; // battery: on the mains (charging, full, or about to charge)
};

// Hands out readings of one kind: the sampled ones (network, processor; on Windows the battery too)
// once every intervalMs, the others as they change (MPRIS players, UPower's display device) and
// once when first known. Nothing is read before start().
class QuietSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;

Q_SIGNALS:
    void reading(const platform::QuietReading &reading);
};

// A source asked once every interval, and once at its start.
class PolledSource : public QuietSource
{
public:
    explicit PolledSource(int intervalMs);
    void start() override;

protected:
    virtual void poll() = 0;

private:
    QTimer m_timer;
};

// A source of two growing counters: a rate or a share needs two readings, so the first reading
// comes one interval after the start.
class SampledSource : public PolledSource
{
public:
    using PolledSource::PolledSource;

protected:
    // The two counters now; false when they cannot be read.
    virtual bool read(quint64 &first, quint64 &second) = 0;
    // The reading from the counters' growth over ms.
    virtual QuietReading between(quint64 firstDelta, quint64 secondDelta, qint64 ms) = 0;

private:
    void poll() override;

    QElapsedTimer m_since;
    quint64 m_first = 0, m_second = 0;
};

// Bytes received and sent: the reading is their sum's rate in KiB/s.
class TrafficSource : public SampledSource
{
public:
    using SampledSource::SampledSource;

protected:
    QuietReading between(quint64 received, quint64 sent, qint64 ms) override;
};

// Time in all and time idle: the reading is the busy share in percent.
class BusyShareSource : public SampledSource
{
public:
    using SampledSource::SampledSource;

protected:
    QuietReading between(quint64 total, quint64 idle, qint64 ms) override;
};

std::unique_ptr<QuietSource> createQuietSource(QuietKind kind, int intervalMs);
// Whether this system can tell that kind at all (a battery's presence is asked apart).
bool canWatch(QuietKind kind);

// Whether a battery can be waited on here; the answer comes from the event loop (see ResultReceiver),
// not at all once context has gone.
void askForBattery(QObject *context, const std::function<void(bool)> &answer);
// The same, answered now (at most two seconds), where a job cannot wait for the answer.
bool hasBattery();

} // namespace platform
