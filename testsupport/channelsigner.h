#pragma once

#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

// Signs an update channel the way its publisher does on Windows, with the command docs/updates.md
// gives: openssl cms -sign -binary -outform DER, by one of the two certificates that
// scripts/windows/test.sh had the tests' own authority issue ("sign", whose SHA-256 is pinned, and
// "other"). Wine runs the Linux openssl for it, but gives no handle on it: its result is awaited.
class ChannelSigner
{
public:
    explicit ChannelSigner(QString certificate = QStringLiteral("sign")) : m_name(std::move(certificate)) {}

    static QString folder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/channel-signers/"); }
    // The pin of the "sign" certificate, as the local configuration names it.
    static QByteArray pin() { return testfiles::read(folder() + QStringLiteral("pin.sha256")).trimmed(); }

    bool sign(const QString &file, const QString &signature) const
    {
        static int made = 0;
        const QString part =
            folder() + QStringLiteral("%1-%2.part").arg(QCoreApplication::applicationPid()).arg(++made);
        QFile::remove(signature);
        // On drive Z:, which the Linux side reaches under the same name.
        const QString in = part + QStringLiteral(".in");
        QFile::remove(in);
        if (!QFile::copy(file, in)) return false;
        const QString command =
            QStringLiteral("openssl cms -sign -binary -outform DER -in '%1' -signer '%2.pem' -inkey '%2.key' "
                           "-out '%3.tmp' && mv '%3.tmp' '%3'")
                .arg(unixPath(in), unixPath(folder() + m_name), unixPath(part));
        if (!QProcess::startDetached(QStringLiteral("Z:\\bin\\sh"), {QStringLiteral("-c"), command})) return false;
        if (!QTest::qWaitFor([&part] { return QFile::exists(part); }, 20000)) return false;
        QFile::remove(in);
        return QFile::rename(part, signature);
    }

private:
    // Wine's drive Z: is the Linux root.
    static QString unixPath(const QString &path)
    {
        QString p = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
        if (p.startsWith(QLatin1String("Z:"), Qt::CaseInsensitive)) p = p.mid(2);
        return p;
    }
    QString m_name;
};
