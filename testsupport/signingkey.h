#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// An OpenPGP signing key made for one test, in a GNUPGHOME of its own; also the kinds gpgv itself
// still calls good (exit 0) but that must not be trusted.
class SigningKey
{
public:
    enum class Kind {
        Good,
        ExpiredKey,       // made in 2020, valid for a day, signed with then
        ExpiredSignature, // a signature made in 2020 that was valid for a day
        RevokedKey        // revoked after signing: call revoke() before exportKeyring()
    };

    explicit SigningKey(Kind kind = Kind::Good) : m_kind(kind)
    {
        if (kind == Kind::ExpiredKey || kind == Kind::ExpiredSignature) m_faked = QStringLiteral("20200101T000000");
        m_ok = gpg({QStringLiteral("--quick-generate-key"), QStringLiteral("fetchwick test <test@invalid>"),
                    QStringLiteral("ed25519"), QStringLiteral("sign"),
                    kind == Kind::ExpiredKey ? QStringLiteral("1d") : QStringLiteral("never")});
        if (!m_faked.isEmpty()) m_faked = QStringLiteral("20200101T010000");
    }

    // Imports the revocation certificate gpg made with the key.
    bool revoke()
    {
        const QDir revocations(m_home.filePath(QStringLiteral("openpgp-revocs.d")));
        const QStringList certificates = revocations.entryList({QStringLiteral("*.rev")});
        if (certificates.size() != 1) return false;
        QFile certificate(revocations.filePath(certificates.first()));
        if (!certificate.open(QIODevice::ReadOnly)) return false;
        // gpg guards it against an import by mistake with a leading colon.
        const QByteArray armored = certificate.readAll().replace(":-----BEGIN", "-----BEGIN");
        QFile unguarded(m_home.filePath(QStringLiteral("revoke.asc")));
        if (!unguarded.open(QIODevice::WriteOnly) || unguarded.write(armored) != armored.size()) return false;
        unguarded.close();
        return gpg({QStringLiteral("--import"), unguarded.fileName()});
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
        QStringList args{QStringLiteral("--output"), signature};
        if (m_kind == Kind::ExpiredSignature) args << QStringLiteral("--default-sig-expire") << QStringLiteral("1d");
        return gpg(args + QStringList{QStringLiteral("--detach-sign"), file});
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
                    + (m_faked.isEmpty() ? QStringList() : QStringList{QStringLiteral("--faked-system-time"), m_faked})
                    + args);
        if (!p.waitForFinished(60000)) return false;
        if (p.exitCode() != 0) qWarning("gpg: %s", p.readAll().constData());
        return p.exitCode() == 0;
    }

    QTemporaryDir m_home{QDir::tempPath() + QStringLiteral("/gpgXXXXXX")};
    Kind m_kind;
    QString m_faked;
    bool m_ok = false;
};
