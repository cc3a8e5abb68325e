#pragma once

#include "result.h"

#include <QString>

namespace fetchwick {

// What fetchwick remembers of one channel across runs, so that no server can take a user back: the
// highest serial it accepted from the channel, and the version it last started an installer for.
struct ChannelMemory
{
    qint64 serial = -1; // none accepted yet
    QString startedVersion;
};

// One product's memory, a small JSON file in its data folder that only the user can write, read
// anew at each use and replaced whole at each change.
class ChannelMemoryFile
{
public:
    explicit ChannelMemoryFile(QString path = {}) : m_path(std::move(path)) {}
    QString path() const { return m_path; }
    ChannelMemory recall(const QString &channel) const;
    platform::Result remember(const QString &channel, const ChannelMemory &memory) const;

private:
    QString m_path;
};

} // namespace fetchwick
