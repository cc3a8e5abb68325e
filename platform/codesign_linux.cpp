#include "codesign.h"

#include <QFileInfo>
#include <QProcess>

namespace platform {

Result verifyDetachedSignature(const QString &file, const QString &signatureFile, const QString &keyring)
{
    if (!QFileInfo::exists(keyring)) return Result::failure(QStringLiteral("no keyring at ") + keyring);
    if (!QFileInfo::exists(signatureFile))
        return Result::failure(QStringLiteral("no signature was found (") + signatureFile + QLatin1Char(')'));
    QProcess gpgv;
    gpgv.setProcessChannelMode(QProcess::MergedChannels);
    gpgv.start(QStringLiteral("gpgv"), {QStringLiteral("--keyring"), QFileInfo(keyring).absoluteFilePath(),
                                        QStringLiteral("--"), signatureFile, file});
    if (!gpgv.waitForStarted()) return Result::failure(QStringLiteral("gpgv: ") + gpgv.errorString());
    if (!gpgv.waitForFinished(60000)) {
        gpgv.kill();
        gpgv.waitForFinished();
        return Result::failure(QStringLiteral("gpgv did not finish"));
    }
    if (gpgv.exitStatus() == QProcess::NormalExit && gpgv.exitCode() == 0) return Result::success();
    const QString output = QString::fromLocal8Bit(gpgv.readAll()).trimmed();
    return Result::failure(QStringLiteral("the signature does not verify (") + output + QLatin1Char(')'));
}

} // namespace platform
