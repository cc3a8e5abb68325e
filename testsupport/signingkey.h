#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// An OpenPGP signing key made for one test, in a GNUPGHOME of its own.
class SigningKey
{
public:
    SigningKey()
    {
        m_ok = gpg({QStringLiteral("--quick-generate-key"), QStringLiteral("fetchwick test <test@invalid>"),
                    QStringLiteral("ed25519"), QStringLiteral("sign"), QStringLiteral("never")});
    }
    ~SigningKey()
    {
        QProcess kill;
        kill.setProcessEnvironment(environment());
        kill.start(QStringLiteral("gpgconf"), {QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
        kill.waitForFinished(5000);
    }

    bool isValid() const { return m_ok; }
    // The public key as a keyring file that gpgv reads.
    bool exportKeyring(const QString &path)
    {
        return gpg({QStringLiteral("--output"), path, QStringLiteral("--export")});
    }
    bool sign(const QString &file, const QString &signature)
    {
        QFile::remove(signature);
        return gpg({QStringLiteral("--output"), signature, QStringLiteral("--detach-sign"), file});
    }

private:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GNUPGHOME"), m_home.path());
        return env;
    }
    bool gpg(const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("gpg"),
                QStringList{QStringLiteral("--batch"), QStringLiteral("--yes"), QStringLiteral("--pinentry-mode"),
                            QStringLiteral("loopback"), QStringLiteral("--passphrase"), QString()}
                    + args);
        if (!p.waitForFinished(60000)) return false;
        if (p.exitCode() != 0) qWarning("gpg: %s", p.readAll().constData());
        return p.exitCode() == 0;
    }

    QTemporaryDir m_home{QDir::tempPath() + QStringLiteral("/gpgXXXXXX")};
    bool m_ok = false;
};
