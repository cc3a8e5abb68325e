#include "quietwatch.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QHash>
#include <QTimer>
#include <QVariantMap>

namespace platform {

namespace {

// /proc/net/dev of this process's network: bytes received and sent on every interface but loopback.
class NetworkSource : public TrafficSource
{
public:
    using TrafficSource::TrafficSource;

protected:
    bool read(quint64 &received, quint64 &sent) override
    {
        QFile dev(QStringLiteral("/proc/net/dev"));
        if (!dev.open(QIODevice::ReadOnly)) return false;
        const QList<QByteArray> lines = dev.readAll().split('\n');
        // Two lines of headings, then "  name: rx-bytes packets … (8 fields) tx-bytes …".
        for (qsizetype i = 2; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon < 0 || lines.at(i).left(colon).trimmed() == "lo") continue;
            const QList<QByteArray> fields = lines.at(i).mid(colon + 1).simplified().split(' ');
            if (fields.size() < 9) continue;
            received += fields.at(0).toULongLong();
            sent += fields.at(8).toULongLong();
        }
        return true;
    }
};

// The first line of /proc/stat: the whole machine's time, busy and idle (idle and waiting for I/O).
class ProcessorSource : public BusyShareSource
{
public:
    using BusyShareSource::BusyShareSource;

protected:
    bool read(quint64 &total, quint64 &idle) override
    {
        QFile stat(QStringLiteral("/proc/stat"));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
        // "cpu user nice system idle iowait irq softirq steal …"
        if (fields.size() < 9 || fields.at(0) != "cpu") return false;
        for (int i = 1; i <= 8; ++i) total += fields.at(i).toULongLong();
        idle = fields.at(4).toULongLong() + fields.at(5).toULongLong();
        return true;
    }
};

const QString kMprisPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kBus = QStringLiteral("org.freedesktop.DBus");

// The MPRIS players on the session bus, each by its unique name: whether it plays. Followed through
// their PropertiesChanged and the names that come and go, never polled.
class PlaybackSource : public QuietSource, protected QDBusContext
{
    Q_OBJECT
public:
    void start() override
    {
        m_bus.connect(kBus, QStringLiteral("/org/freedesktop/DBus"), kBus, QStringLiteral("NameOwnerChanged"), this,
                      SLOT(nameOwnerChanged(QString, QString, QString)));
        m_bus.connect(QString(), kMprisPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                      SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        auto *names = new QDBusPendingCallWatcher(
            m_bus.asyncCall(QDBusMessage::createMethodCall(kBus, QStringLiteral("/org/freedesktop/DBus"), kBus,
                                                           QStringLiteral("ListNames"))),
            this);
        connect(names, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<QStringList> reply = *w;
            if (!reply.isError())
                for (const QString &name : reply.value())
                    if (name.startsWith(kMprisPrefix)) ask(name);
            report();
        });
    }

private Q_SLOTS:
    void nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
    {
        // A connection that went away, whatever names it held or failed to give back: its player too.
        if (name.startsWith(QLatin1Char(':'))) {
            if (newOwner.isEmpty() && m_playing.remove(name)) report();
            return;
        }
        if (!name.startsWith(kMprisPrefix)) return;
        if (!oldOwner.isEmpty() && m_playing.remove(oldOwner)) report();
        if (!newOwner.isEmpty()) ask(newOwner);
    }
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        // Kept to a look-up for each signal: a player that floods the bus must not flood the job.
        if (interface != kPlayer) return;
        const auto status = changed.constFind(QStringLiteral("PlaybackStatus"));
        if (status == changed.cend()) return;
        // Only the players' own: a name that no player holds is not counted.
        const auto player = m_playing.find(message().service());
        if (player == m_playing.end()) return;
        const bool playing = status->toString() == QLatin1String("Playing");
        if (*player == playing) return;
        *player = playing;
        report();
    }

private:
    // A player's state, asked of the name it is known by; kept by its owner, which signals carry.
    void ask(const QString &name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(name, kMprisPath, kProperties, QStringLiteral("Get"));
        get << kPlayer << QStringLiteral("PlaybackStatus");
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *w;
            if (reply.isError()) return;
            const QString owner = reply.reply().service();
            m_playing.insert(owner, reply.value().variant().toString() == QLatin1String("Playing"));
            report();
        });
    }
    // Once for everything that changed since the event loop last ran.
    void report()
    {
        if (m_reportDue) return;
        m_reportDue = true;
        QTimer::singleShot(0, this, [this] {
            m_reportDue = false;
            double playing = 0;
            for (bool p : std::as_const(m_playing)) playing += p ? 1 : 0;
            Q_EMIT reading({playing, false});
        });
    }

    QDBusConnection m_bus = QDBusConnection::sessionBus();
    QHash<QString, bool> m_playing;
    bool m_reportDue = false;
};

const QString kUPower = QStringLiteral("org.freedesktop.UPower");
const QString kDisplayDevice = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString kDevice = QStringLiteral("org.freedesktop.UPower.Device");

// UPower's states that mean the mains: charging, fully charged, pending charge.
bool onMains(uint state) { return state == 1 || state == 4 || state == 5; }
// Its display device stands for a battery: present, of the battery type (2).
bool isBattery(const QVariantMap &properties)
{
    return properties.value(QStringLiteral("IsPresent")).toBool()
           && properties.value(QStringLiteral("Type")).toUInt() == 2;
}

QDBusPendingCall displayDeviceProperties(const QDBusConnection &bus)
{
    QDBusMessage getAll =
        QDBusMessage::createMethodCall(kUPower, kDisplayDevice, kProperties, QStringLiteral("GetAll"));
    getAll << kDevice;
    return bus.asyncCall(getAll);
}

// UPower's display device on the system bus, followed through its PropertiesChanged.
class BatterySource : public QuietSource
{
    Q_OBJECT
public:
    void start() override
    {
        m_bus.connect(kUPower, kDisplayDevice, kProperties, QStringLiteral("PropertiesChanged"), this,
                      SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        auto *watcher = new QDBusPendingCallWatcher(displayDeviceProperties(m_bus), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<QVariantMap> reply = *w;
            if (reply.isError()) return;
            propertiesChanged(kDevice, reply.value(), {});
        });
    }

private Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface != kDevice) return;
        // The types UPower gives them: anything else (a "full" percentage would read as 0 %) is left out.
        static const QHash<QString, int> kTypes = {{QStringLiteral("Percentage"), QMetaType::Double},
                                                   {QStringLiteral("State"), QMetaType::UInt},
                                                   {QStringLiteral("IsPresent"), QMetaType::Bool},
                                                   {QStringLiteral("Type"), QMetaType::UInt}};
        for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
            const auto expected = kTypes.constFind(it.key());
            if (expected == kTypes.cend()) continue;
            if (it.value().typeId() != *expected) {
                qWarning("UPower's %s is a %s, not a %s: ignored", qPrintable(it.key()), it.value().typeName(),
                         QMetaType(*expected).name());
                continue;
            }
            m_properties.insert(it.key(), it.value());
        }
        if (!isBattery(m_properties) || !m_properties.contains(QStringLiteral("Percentage"))) return;
        Q_EMIT reading({m_properties.value(QStringLiteral("Percentage")).toDouble(),
                        onMains(m_properties.value(QStringLiteral("State")).toUInt())});
    }

private:
    QDBusConnection m_bus = QDBusConnection::systemBus();
    QVariantMap m_properties;
};

} // namespace

std::unique_ptr<QuietSource> createQuietSource(QuietKind kind, int intervalMs)
{
    switch (kind) {
    case QuietKind::Network: return std::make_unique<NetworkSource>(intervalMs);
    case QuietKind::Processor: return std::make_unique<ProcessorSource>(intervalMs);
    case QuietKind::Playback: return std::make_unique<PlaybackSource>();
    case QuietKind::Battery: return std::make_unique<BatterySource>();
    }
    return nullptr;
}

bool canWatch(QuietKind) { return true; }

void askForBattery(QObject *context, const std::function<void(bool)> &answer)
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        QMetaObject::invokeMethod(
            context, [answer] { answer(false); }, Qt::QueuedConnection);
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(displayDeviceProperties(bus), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [answer](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *w;
        answer(!reply.isError() && isBattery(reply.value()));
    });
}

bool hasBattery()
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return false;
    QDBusMessage getAll =
        QDBusMessage::createMethodCall(kUPower, kDisplayDevice, kProperties, QStringLiteral("GetAll"));
    getAll << kDevice;
    const QDBusReply<QVariantMap> reply = bus.call(getAll, QDBus::Block, 2000);
    return reply.isValid() && isBattery(reply.value());
}

} // namespace platform

#include "quietwatch_linux.moc"
