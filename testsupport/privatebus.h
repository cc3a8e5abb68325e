/*
 * Writes a bus configuration, starts dbus-daemon with it and keeps the address the daemon prints,
 * for clients to connect to; the daemon ends with the object.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// A dbus-daemon of the test's own, on a socket in a temporary folder.
class PrivateBus
{
public:
    PrivateBus()
    {
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        config.open(QIODevice::WriteOnly);
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                     "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir="
                     + QFile::encodeName(m_dir.path())
                     + "</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        // With unix:dir= the daemon picks the socket's name itself, so the address is known only
        // from its output. --nofork keeps it the very process that the destructor terminates.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        // The address stays empty if the daemon fails to start or prints nothing within ten
        // seconds.
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }

    QString address() const { return m_address; }

private:
    // Declared before the daemon, so the folder is removed after the process object is gone.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};
