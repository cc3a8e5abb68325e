#pragma once

#include "channelsigner.h"
#include "httpserver.h"
#include "signingkey.h"
#include "updaterfixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
#ifdef Q_OS_WIN
            // The publisher whose certificate signs installers and channels.
            const QByteArray extra = rootExtra + ", \"signer_sha256\": [\"" + ChannelSigner::pin() + "\"]";
#else
            const QByteArray &extra = rootExtra;
#endif
            const QString stem = TUpdateManager::ProgramStem(TUpdateManager::NameFromExecutable(exeName));
            testfiles::write(place.dataDir() + QLatin1Char('/') + exeName + QLatin1Char('/') + stem
                                 + QStringLiteral("_config.json"),
                             "{\"full_version\": \"" + localVersion + "\", \"taskkill\": \"" + taskKill + "\"" + extra
                                 + ", \"channels\": " + channels + "}");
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

    // A remote configuration announcing version that downloads the installer published as name,
    // signed by the publisher.
    void publishChannel(const QString &path, const QByteArray &version, const QString &name)
    {
        publishSignedChannel(path,
                             "{\"full_version\": \"" + version + "\", \"download_link\": \""
                                 + server.url(QLatin1Char('/') + name).toUtf8() + "\", \"file_name\": \""
                                 + name.toUtf8() + "\"}",
                             testfiles::read(temp.filePath(QStringLiteral("source-") + name)));
    }

    static QByteArray sha256(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }

    // body (a JSON object) as the publisher signs it: what a signed channel must state is added where
    // body does not state it (for the program "fetchwick" and the channel "main": the installer's
    // hash and size, serial 1, an expiry a month away), and the signature is served beside it.
    // signer: Linux, an OpenPGP key (default: the test's); Windows, a certificate (default: the pinned).
#ifdef Q_OS_WIN
    using ChannelKey = ChannelSigner;
#else
    using ChannelKey = SigningKey;
#endif
    QByteArray publishSignedChannel(const QString &path, const QByteArray &body, QByteArray installer = {},
                                    ChannelKey *signer = nullptr)
    {
        if (installer.isEmpty()) installer = "an installer that is never fetched";
        QJsonObject o = QJsonDocument::fromJson(body).object();
        const auto add = [&o](const char *name, const QJsonValue &value) {
            if (!o.contains(QLatin1String(name))) o.insert(QLatin1String(name), value);
        };
        add("program_name", QStringLiteral("fetchwick"));
        add("sha256", QString::fromLatin1(sha256(installer)));
        add("size", installer.size());
        add("serial", 1);
        add("expires", QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODate));
        add("channels", QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("main")}}});
        QByteArray signedBody = QJsonDocument(o).toJson(QJsonDocument::Compact);
        server.set(path, signedBody);
        signServed(path, signedBody, signer);
        return signedBody;
    }

    // Serves at path plus ".sig" a signature of bytes by signer (see publishSignedChannel).
    void signServed(const QString &path, const QByteArray &bytes, ChannelKey *signer = nullptr)
    {
        static int made = 0;
        const QString source = temp.filePath(QStringLiteral("signed-%1").arg(++made));
        testfiles::write(source, bytes);
#ifdef Q_OS_WIN
        ChannelSigner pinned;
        ChannelKey &by = signer ? *signer : pinned;
#else
        ChannelKey &by = signer ? *signer : *key;
#endif
        if (!by.sign(source, source + QStringLiteral(".sig"))) qFatal("cannot sign %s", qPrintable(path));
        server.set(path + QStringLiteral(".sig"), testfiles::read(source + QStringLiteral(".sig")));
    }

    // Replaces the installer published as name by one signed by a publisher this installation does
    // not accept: another OpenPGP key; on Windows the stand-in signed by a second publisher of the
    // same authority (which Windows trusts, the pin does not).
    void signByOtherPublisher(const QString &name)
    {
#ifdef Q_OS_WIN
        const QByteArray other =
            testfiles::read(QCoreApplication::applicationDirPath() + QStringLiteral("/installer-standin-other.exe"));
        testfiles::write(temp.filePath(QStringLiteral("source-") + name), other);
        server.set(QLatin1Char('/') + name, other);
#else
        SigningKey other;
        const QString fake = temp.filePath(QStringLiteral("other-") + name + QStringLiteral(".sig"));
        other.sign(temp.filePath(QStringLiteral("source-") + name), fake);
        server.set(QLatin1Char('/') + name + QStringLiteral(".sig"), testfiles::read(fake));
#endif
    }

    // How the refusal of an installer of another publisher says why.
    static QString otherPublisherReason()
    {
#ifdef Q_OS_WIN
        return QStringLiteral("a publisher that is not accepted");
#else
        return QStringLiteral("not trusted");
#endif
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

    struct Recorder;
    // Checks, waits for the one offer, and asks for its download (callers check for a failure).
    static void offerThenDownload(TUpdateManager &m, const Recorder &r)
    {
        m.CheckForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(r.versions.size(), 1, 20000);
        m.StartDownload();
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
