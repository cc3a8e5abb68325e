#include "channelmemory.h"

#include "atomicfile.h"
#include "localconfig.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace fetchwick {

namespace {

QJsonObject channelsOf(const QString &path)
{
    const auto root = localconfig::loadJsonFile(path);
    return root ? root->value(QStringLiteral("channels")).toObject() : QJsonObject();
}

} // namespace

ChannelMemory ChannelMemoryFile::recall(const QString &channel) const
{
    const QJsonObject entry = channelsOf(m_path).value(channel).toObject();
    ChannelMemory memory;
    const QJsonValue serial = entry.value(QStringLiteral("serial"));
    if (serial.isDouble()) memory.serial = serial.toInteger(-1);
    memory.startedVersion = entry.value(QStringLiteral("started_version")).toString();
    return memory;
}

platform::Result ChannelMemoryFile::remember(const QString &channel, const ChannelMemory &memory) const
{
    QJsonObject channels = channelsOf(m_path);
    QJsonObject entry;
    if (memory.serial >= 0) entry.insert(QStringLiteral("serial"), memory.serial);
    if (!memory.startedVersion.isEmpty()) entry.insert(QStringLiteral("started_version"), memory.startedVersion);
    channels.insert(channel, entry);
    const QJsonObject root{{QStringLiteral("channels"), channels}};
    platform::Result written = platform::writeFileAtomically(m_path, QJsonDocument(root).toJson());
    if (written.ok()) QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    return written;
}

} // namespace fetchwick
