/*
 * Plays the D-Bus side of a media player and of a battery, so that a test can change their state
 * and a reader can notice. Both objects hold plain values, serve them as D-Bus properties and, in
 * set(), store the new values before sending PropertiesChanged, so a read prompted by the signal
 * finds them. The player opens and closes its own bus connection, while the display device sends
 * on the one its caller passes in.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// Stand-ins for what "the computer is quiet" reads on D-Bus; list this header in the test's sources.

// A media player on the test's session bus: its MPRIS PlaybackStatus, and each change announced.
class FakePlayer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
public:
    // connectToBus() returns the existing connection when the name is already in use, so players
    // alive at the same time need different names.
    FakePlayer(const QString &address, const QString &name, const QString &status)
        : m_name(name), m_status(status), m_bus(QDBusConnection::connectToBus(address, name))
    {
        // The object is registered before the service name, so whoever sees the name appear can
        // already read PlaybackStatus.
        m_bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), this, QDBusConnection::ExportAllProperties);
        m_bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + name);
    }
    ~FakePlayer() override { QDBusConnection::disconnectFromBus(m_name); }
    QString playbackStatus() const { return m_status; }
    void set(const QString &status)
    {
        m_status = status;
        QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("PropertiesChanged"));
        // The arguments are the interface, the changed values and the names of invalidated
        // properties; the last list is empty because the new value travels with the signal.
        changed << QStringLiteral("org.mpris.MediaPlayer2.Player")
                << QVariantMap{{QStringLiteral("PlaybackStatus"), status}} << QStringList();
        m_bus.send(changed);
    }

private:
    QString m_name, m_status;
    QDBusConnection m_bus;
};

// UPower's display device on the test's system bus.
class FakeDisplayDevice : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower.Device")
    Q_PROPERTY(double Percentage READ percentage)
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(bool IsPresent READ isPresent)
    Q_PROPERTY(uint Type READ type)
public:
    double percentage() const { return m_percentage; }
    uint state() const { return m_state; }
    bool isPresent() const { return m_present; }
    uint type() const { return m_type; }
    // A laptop's battery (type 2), or the mains only (type 1, no battery present).
    void makeBattery(bool battery)
    {
        // Sends no signal, and set() announces only Percentage and State, so call this before the
        // reader fetches the properties.
        m_present = battery;
        m_type = battery ? 2 : 1;
    }
    void set(QDBusConnection &bus, double percentage, uint state)
    {
        m_percentage = percentage;
        m_state = state;
        QDBusMessage changed = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        changed << QStringLiteral("org.freedesktop.UPower.Device")
                << QVariantMap{{QStringLiteral("Percentage"), percentage}, {QStringLiteral("State"), state}}
                << QStringList();
        bus.send(changed);
    }

private:
    double m_percentage = 50;
    uint m_state = 2; // discharging
    bool m_present = true;
    uint m_type = 2;
};
