#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace fetchwick {

// The rate of a running transfer over its last few seconds, and the time left at that rate: what
// the window shows while an installer arrives.
class TransferRate
{
public:
    // received: the bytes so far; atMs: a steady clock's milliseconds.
    void add(qint64 received, qint64 atMs);
    // None until a second of samples is there.
    std::optional<qint64> bytesPerSecond() const;
    std::optional<qint64> secondsLeft(qint64 total) const;

    // "1.5 MB/s"; "0:42", "1:02:05".
    static QString rateText(qint64 bytesPerSecond);
    static QString durationText(qint64 seconds);

private:
    struct Sample
    {
        qint64 received, atMs;
    };
    QList<Sample> m_samples;
};

} // namespace fetchwick
