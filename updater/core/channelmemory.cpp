/*
 * Keeps one JSON object that maps each channel to its accepted serial and started version. Both
 * recall and remember go through read, which tells three cases apart: no file gives an empty set
 * without error, a good file gives its channels, and a bad one gives an error and is moved aside.
 * No state is cached between calls, so remember merges into what is on disk at that moment and
 * then replaces the whole file.
 */
#include "channelmemory.h"

#include "atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace fetchwick {

namespace {

// Far above what any number of channels needs.
constexpr qint64 kMaxMemoryBytes = qint64{1024} * 1024;

} // namespace

ChannelMemoryFile::Channels ChannelMemoryFile::read() const
{
    Channels read;
    const QFileInfo damaged(damagedPath());
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well; the
    // same holds for the memory file below.
    if (damaged.exists() || damaged.isSymLink()) {
        read.error = QStringLiteral("the memory of accepted channels was damaged and is kept as %1; until it is "
                                    "looked at and removed, no signed update is taken")
                         .arg(damagedPath());
        return read;
    }
    const QFileInfo info(m_path);
    if (!info.exists() && !info.isSymLink()) return read; // nothing accepted yet
    QString why;
    QFile file(m_path);
    // Kind and size are settled before the open, so a link or an oversized file is never read.
    if (info.isSymLink() || !info.isFile()) why = QStringLiteral("it is not a regular file");
    else if (info.size() > kMaxMemoryBytes) why = QStringLiteral("it is larger than %1 bytes").arg(kMaxMemoryBytes);
    else if (!file.open(QIODevice::ReadOnly)) why = file.errorString();
    if (why.isEmpty()) {
        QJsonParseError parsed;
        const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxMemoryBytes), &parsed);
        const QJsonValue channels = doc.object().value(QStringLiteral("channels"));
        if (parsed.error != QJsonParseError::NoError) why = parsed.errorString();
        else if (!channels.isObject()) why = QStringLiteral("it holds no channels");
        else read.channels = channels.toObject();
    }
    if (why.isEmpty()) return read;
    // Kept aside for whoever looks, and so that the next run refuses as well rather than start afresh.
    file.close();
    // If the rename fails, the file stays at m_path and the next read examines it again.
    const bool kept = QFile::rename(m_path, damagedPath());
    read.error = QStringLiteral("the memory of accepted channels %1 cannot be read (%2)%3; no signed update is taken")
                     .arg(m_path, why,
                          kept ? QStringLiteral(", kept as ") + damagedPath() : QStringLiteral(" and cannot be moved"));
    return read;
}

RecalledMemory ChannelMemoryFile::recall(const QString &channel) const
{
    RecalledMemory recalled;
    const Channels all = read();
    if (!all.ok()) {
        recalled.error = all.error;
        return recalled;
    }
    const QJsonObject entry = all.channels.value(channel).toObject();
    const QJsonValue serial = entry.value(QStringLiteral("serial"));
    // A missing or non-numeric serial leaves the default -1, and so does a fraction such as 1.5.
    if (serial.isDouble()) recalled.memory.serial = serial.toInteger(-1);
    recalled.memory.startedVersion = entry.value(QStringLiteral("started_version")).toString();
    return recalled;
}

platform::Result ChannelMemoryFile::remember(const QString &channel, const ChannelMemory &memory) const
{
    // Read again: another run may have accepted more meanwhile, and damage is never written over.
    Channels all = read();
    if (!all.ok()) return all;
    const QJsonObject before = all.channels.value(channel).toObject();
    // With 7 stored, passing 5 keeps 7 and passing 9 stores 9; with neither, -1 remains and no
    // serial is written.
    const qint64 serial = std::max(memory.serial, before.value(QStringLiteral("serial")).toInteger(-1));
    QJsonObject entry;
    if (serial >= 0) entry.insert(QStringLiteral("serial"), serial);
    // The entry is built afresh, so an empty startedVersion drops the stored one.
    if (!memory.startedVersion.isEmpty()) entry.insert(QStringLiteral("started_version"), memory.startedVersion);
    all.channels.insert(channel, entry);
    const QJsonObject root{{QStringLiteral("channels"), all.channels}};
    return platform::writeFileAtomically(m_path, QJsonDocument(root).toJson(), platform::WriteTrust::Trusted,
                                         QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace fetchwick
