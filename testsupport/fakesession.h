#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// Before any D-Bus use in the test program: the system and session buses become the private bus at
// address, and the program's session is "c7".
inline void useAsSystemAndSessionBus(const QString &address)
{
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    qputenv("XDG_SESSION_ID", "c7");
}

// A fake logind (and, if asked, a GNOME session manager) on a private bus, logging each call it gets
// to a file; built beside the tests as fake_login1.
struct FakeSession
{
    FakeSession(const QString &address, const QStringList &options)
    {
        log.setFileName(dir.filePath(QStringLiteral("calls.log")));
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/fake_login1"),
                      QStringList{address, log.fileName()} + options);
        QDBusConnection probe = QDBusConnection::connectToBus(address, QStringLiteral("probe"));
        QTRY_VERIFY(probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")));
    }
    ~FakeSession()
    {
        process.kill();
        process.waitForFinished();
    }
    QStringList calls()
    {
        log.open(QIODevice::ReadOnly);
        QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        log.close();
        return lines;
    }
    QTemporaryDir dir;
    QFile log;
    QProcess process;
};
