#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include "appdirs.h"
#endif

// A private home for one test program: XDG folders (and run folder) in a temporary directory, and D-Bus
// addresses that lead nowhere unless a test starts its own bus, so no test touches the real home or
// the real logind.
class TestHome
{
public:
    TestHome()
    {
        qputenv("HOME", m_dir.path().toLocal8Bit());
        setXdg(m_dir.path());
        const QByteArray nowhere = "unix:path=" + QFile::encodeName(m_dir.filePath(QStringLiteral("no-bus")));
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", nowhere);
        qputenv("DBUS_SESSION_BUS_ADDRESS", nowhere);
        qunsetenv("XDG_SESSION_ID");
        // quorvane's instance socket lives here: each test program's quorvanes are their own.
        const QString runtime = m_dir.filePath(QStringLiteral("run"));
        QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }

    QString path() const { return m_dir.path(); }

    // A fresh set of XDG folders below the home, for a case that must start from nothing.
    QString freshXdg()
    {
        QString dir = m_dir.filePath(QStringLiteral("case%1").arg(++m_cases));
        QDir().mkpath(dir);
        setXdg(dir);
        return dir;
    }

    // Where the programs keep their per-user settings, for a case that needs an impossible place.
    static void setConfigHome(const QString &dir)
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir));
#ifdef Q_OS_WIN
        platform::setAppDataDirsForTesting(dir, platform::commonAppDataDir());
#endif
    }

private:
    static void setXdg(const QString &base)
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/.config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/.local/share")));
        QDir().mkpath(base + QStringLiteral("/.config"));
        QDir().mkpath(base + QStringLiteral("/.local/share"));
#ifdef Q_OS_WIN
        // The same folders stand in for the system's per-user and common application data.
        platform::setAppDataDirsForTesting(base + QStringLiteral("/.config"), base + QStringLiteral("/.local/share"));
#endif
    }

    QTemporaryDir m_dir;
    int m_cases = 0;
};
