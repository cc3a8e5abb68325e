#pragma once

#include "result.h"

#include <QJsonObject>
#include <QString>

namespace fetchwick {

// What fetchwick remembers of one channel across runs, so that no server can take a user back: the
// highest serial it accepted from the channel, and the version it last started an installer for.
struct ChannelMemory
{
    qint64 serial = -1; // none accepted yet
    QString startedVersion;
};

// A channel's memory as read, or why it cannot be told: then no signed offer may be taken.
struct RecalledMemory : platform::Result
{
    ChannelMemory memory;
};

// One product's memory, a small JSON file in its data folder that only the user can write, read
// anew at each use and replaced whole at each change. It fails closed: a memory that is there but
// cannot be read (cut short, garbage, oversized, unreadable, a link or no regular file) is kept aside
// as "<name>.damaged", and while that is there every recall fails; a serial never goes down; the file
// is never written in place nor through a link.
class ChannelMemoryFile
{
public:
    explicit ChannelMemoryFile(QString path = {}) : m_path(std::move(path)) {}
    QString path() const { return m_path; }
    QString damagedPath() const { return m_path + QStringLiteral(".damaged"); }
    RecalledMemory recall(const QString &channel) const;
    platform::Result remember(const QString &channel, const ChannelMemory &memory) const;

private:
    struct Channels : platform::Result
    {
        QJsonObject channels;
    };
    Channels read() const;
    QString m_path;
};

} // namespace fetchwick
