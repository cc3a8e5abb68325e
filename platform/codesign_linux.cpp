#include "codesign.h"

#include <QFileInfo>
#include <QProcess>

namespace platform {

TrustVerdict verifyDetachedSignature(const QString &file, const QString &signatureFile, const QString &keyring)
{
    if (!QFileInfo::exists(keyring)) return {false, QStringLiteral("no keyring at ") + keyring};
    if (!QFileInfo::exists(signatureFile)) return {false, QStringLiteral("no signature was found (") + signatureFile + QLatin1Char(')')};
    QProcess gpgv;
    gpgv.setProcessChannelMode(QProcess::MergedChannels);
    gpgv.start(QStringLiteral("gpgv"), {QStringLiteral("--keyring"), QFileInfo(keyring).absoluteFilePath(),
                                        QStringLiteral("--"), signatureFile, file});
    if (!gpgv.waitForStarted()) return {false, QStringLiteral("gpgv: ") + gpgv.errorString()};
    if (!gpgv.waitForFinished(60000)) {
        gpgv.kill();
        gpgv.waitForFinished();
        return {false, QStringLiteral("gpgv did not finish")};
    }
    if (gpgv.exitStatus() == QProcess::NormalExit && gpgv.exitCode() == 0) return {true, {}};
    const QString output = QString::fromLocal8Bit(gpgv.readAll()).trimmed();
    return {false, QStringLiteral("the signature does not verify (") + output + QLatin1Char(')')};
}

} // namespace platform
