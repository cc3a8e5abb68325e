#pragma once

#include "httpserver.h"
#include "signingkey.h"
#include "updaterfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

// A running copy of the test's sleeper under a name of its own, as the program being updated. The
// name is this test process's own: stopping "the program" ends every process of that name, and test
// programs run side by side.
struct Victim
{
    explicit Victim(const QTemporaryDir &temp)
    {
        const QString stem = QStringLiteral("victim%1").arg(QCoreApplication::applicationPid());
#ifdef Q_OS_WIN
        const QString exe = QStringLiteral(".exe");
#else
        const QString exe;
#endif
        name = stem + exe;
        const QString program = temp.filePath(name);
        QFile::remove(program);
        QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/sleeper") + exe, program);
        process.start(program, {QStringLiteral("60")});
        process.waitForStarted();
    }
    ~Victim()
    {
        process.kill();
        process.waitForFinished();
    }
    bool running() const { return process.state() == QProcess::Running; }
    QString name;
    QProcess process;
};

// What the update tests share: a private home, a server on 127.0.0.1, a signing key and a folder
// that plays the temporary directory.
class UpdateTestBase : public QObject
{
protected:
#ifdef Q_OS_WIN
    UpdateTestBase()
    {
        // Our curl stand-in (Windows under wine has no curl), found on the search path as curl would be.
        const QString standIn =
            QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QStringLiteral("/curl-standin"));
        qputenv("PATH", (standIn + QLatin1Char(';') + qEnvironmentVariable("PATH")).toLocal8Bit());
    }
#endif

    TestHome home;
    HttpServer server;
    std::unique_ptr<SigningKey> key;
    QTemporaryDir temp;

    // On Windows installers carry their own (Authenticode) signature: no OpenPGP key is made there.
    bool makeKey()
    {
#ifdef Q_OS_WIN
        return true;
#else
        key = std::make_unique<SigningKey>();
        return key->isValid();
#endif
    }

    // A program directory with a keyring and a local configuration of the given channels.
    struct Setup
    {
        Setup(UpdateTestBase &t, const QByteArray &channels, const QByteArray &rootExtra = {},
              const QString &exeName = QStringLiteral("fetchwick"),
              const QByteArray &localVersion = QByteArrayLiteral("1.2.0.0"), const QByteArray &taskKill = {})
            : place(t.home, exeName)
        {
            qputenv("TEMP", t.temp.path().toLocal8Bit());
            if (t.key) t.key->exportKeyring(place.exeDir + QStringLiteral("/fetchwick_keyring.gpg"));
            const QString stem = TUpdateManager::ProgramStem(TUpdateManager::NameFromExecutable(exeName));
            testfiles::write(place.dataDir() + QLatin1Char('/') + exeName + QLatin1Char('/') + stem
                                 + QStringLiteral("_config.json"),
                             "{\"full_version\": \"" + localVersion + "\", \"taskkill\": \"" + taskKill + "\""
                                 + rootExtra + ", \"channels\": " + channels + "}");
        }
        UpdaterPlace place;
    };

    QByteArray channel(const QString &path) const
    {
        return "{\"cfg_file\": \"" + server.url(path).toUtf8() + "\", \"name\": \"main\"}";
    }

    // What is published as an installer. Windows starts only what Authenticode accepts: there it is
    // always the stand-in program (it writes the marker below), signed by scripts/windows/test.sh or not.
    static QByteArray installerBytes([[maybe_unused]] bool sign, [[maybe_unused]] const QByteArray &script)
    {
#ifdef Q_OS_WIN
        const QString program =
            QCoreApplication::applicationDirPath()
            + (sign ? QStringLiteral("/installer-standin-signed.exe") : QStringLiteral("/installer-standin.exe"));
        if (!QFileInfo::exists(program))
            qFatal("%s is missing: scripts/windows/test.sh signs the stand-in", qPrintable(program));
        return testfiles::read(program);
#else
        return script;
#endif
    }

    // An installer script that writes its working directory to a marker a moment after it started.
    QString publishInstaller(const QString &name, bool sign = true, QByteArray script = {})
    {
        QString marker = temp.filePath(name + QStringLiteral(".marker"));
        if (script.isNull())
            script = "#!/bin/sh\nsleep 1\npwd > '" + marker.toUtf8() + ".part'\nmv '" + marker.toUtf8() + ".part' '"
                     + marker.toUtf8() + "'\n";
        script = installerBytes(sign, script);
        const QString source = temp.filePath(QStringLiteral("source-") + name);
        testfiles::write(source, script);
        server.set(QLatin1Char('/') + name, script);
        if (sign && key) {
            key->sign(source, source + QStringLiteral(".sig"));
            server.set(QLatin1Char('/') + name + QStringLiteral(".sig"),
                       testfiles::read(source + QStringLiteral(".sig")));
        }
        return marker;
    }

    // A remote configuration announcing version that downloads the installer published as name.
    void publishChannel(const QString &path, const QByteArray &version, const QString &name)
    {
        server.set(path, "{\"full_version\": \"" + version + "\", \"download_link\": \""
                             + server.url(QLatin1Char('/') + name).toUtf8() + "\", \"file_name\": \"" + name.toUtf8()
                             + "\"}");
    }

    // How the refusal of an unsigned installer begins to say why.
    static QString unsignedReason()
    {
#ifdef Q_OS_WIN
        return QStringLiteral("the signature does not verify");
#else
        return QStringLiteral("no signature was found");
#endif
    }

    struct Recorder
    {
        explicit Recorder(TUpdateManager &m)
        {
            m.OnStateChange = [this](TUpdateManager *, TUpdateState s) { states << s; };
            m.OnError = [this](TUpdateManager *, const QString &e) { errors << e; };
            m.OnUpdateAvailable = [this](TUpdateManager *, const QString &v) { versions << v; };
        }
        QList<TUpdateState> states;
        QStringList errors, versions;
    };
};
