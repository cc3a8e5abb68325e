#include "codesign.h"

#include <QFileInfo>
#include <QProcess>

namespace platform {

namespace {

// gpgv's exit code alone trusts signatures by revoked or expired keys and expired signatures: its
// machine-readable status decides. The first word after "[GNUPG:] " names each status.
Result judgeStatus(const QByteArray &status, const QString &diagnostics)
{
    static const char *const kRefusing[] = {"REVKEYSIG", "EXPKEYSIG", "EXPSIG",   "KEYREVOKED",
                                            "ERRSIG",    "BADSIG",    "NO_PUBKEY"};
    bool valid = false;
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith("[GNUPG:] ")) continue;
        const QByteArray keyword = line.mid(9).split(' ').constFirst().trimmed();
        for (const char *refusing : kRefusing) {
            if (keyword == refusing)
                return Result::failure(QStringLiteral("the signature is not trusted: %1 (%2)")
                                           .arg(QString::fromLatin1(keyword), diagnostics));
        }
        if (keyword == "VALIDSIG") valid = true;
    }
    if (!valid)
        return Result::failure(QStringLiteral("the signature does not verify (") + diagnostics + QLatin1Char(')'));
    return Result::success();
}

} // namespace

Result verifyDetachedData(const QString &file, const QString &signatureFile, const SignerTrust &trust)
{
    const QString &keyring = trust.keyring;
    if (!QFileInfo::exists(keyring)) return Result::failure(QStringLiteral("no keyring at ") + keyring);
    if (!QFileInfo::exists(signatureFile))
        return Result::failure(QStringLiteral("no signature was found (") + signatureFile + QLatin1Char(')'));
    QProcess gpgv;
    // The signed data comes on standard input, opened here from file: gpgv reads exactly what the
    // caller names, even a held file's descriptor.
    gpgv.setStandardInputFile(file);
    gpgv.start(QStringLiteral("gpgv"),
               {QStringLiteral("--status-fd"), QStringLiteral("1"), QStringLiteral("--keyring"),
                QFileInfo(keyring).absoluteFilePath(), QStringLiteral("--"), signatureFile, QStringLiteral("-")});
    if (!gpgv.waitForStarted()) return Result::failure(QStringLiteral("gpgv: ") + gpgv.errorString());
    if (!gpgv.waitForFinished(60000)) {
        gpgv.kill();
        gpgv.waitForFinished();
        return Result::failure(QStringLiteral("gpgv did not finish"));
    }
    const QString diagnostics = QString::fromLocal8Bit(gpgv.readAllStandardError()).trimmed();
    Result verdict = judgeStatus(gpgv.readAllStandardOutput(), diagnostics);
    if (verdict.ok() && (gpgv.exitStatus() != QProcess::NormalExit || gpgv.exitCode() != 0))
        return Result::failure(QStringLiteral("the signature does not verify (") + diagnostics + QLatin1Char(')'));
    return verdict;
}

Result verifyInstaller(const QString &file, const QString &signatureFile, const SignerTrust &trust)
{
    return verifyDetachedData(file, signatureFile, trust);
}

bool installersSignedApart() { return true; }

bool canVerify(const SignerTrust &trust) { return QFileInfo::exists(trust.keyring); }

} // namespace platform
