#include "codesign.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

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

void verifyDetachedData(const QString &file, const QString &signatureFile, const SignerTrust &trust, QObject *context,
                        const ResultReceiver &done)
{
    const auto refuse = [context, done](const QString &why) {
        QMetaObject::invokeMethod(
            context, [done, why] { done(Result::failure(why)); }, Qt::QueuedConnection);
    };
    const QString &keyring = trust.keyring;
    if (!QFileInfo::exists(keyring)) return refuse(QStringLiteral("no keyring at ") + keyring);
    if (!QFileInfo::exists(signatureFile))
        return refuse(QStringLiteral("no signature was found (") + signatureFile + QLatin1Char(')'));
    // Its own until it has ended; what it says goes to done only while context lives, and context's
    // end stops it.
    auto *gpgv = new QProcess;
    // The signed data comes on standard input, opened here from file: gpgv reads exactly what the
    // caller names, even a held file's descriptor.
    gpgv->setStandardInputFile(file);
    auto *deadline = new QTimer(gpgv);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, gpgv, &QProcess::kill);
    QObject::connect(gpgv, &QProcess::finished, gpgv, &QObject::deleteLater);
    QObject::connect(context, &QObject::destroyed, gpgv, [gpgv] {
        if (gpgv->state() == QProcess::NotRunning) gpgv->deleteLater();
        else gpgv->kill();
    });
    QObject::connect(gpgv, &QProcess::errorOccurred, context, [gpgv, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        gpgv->deleteLater();
        done(Result::failure(QStringLiteral("gpgv: ") + gpgv->errorString()));
    });
    QObject::connect(
        gpgv, &QProcess::finished, context, [gpgv, deadline, done](int exitCode, QProcess::ExitStatus exitStatus) {
            const QString diagnostics = QString::fromLocal8Bit(gpgv->readAllStandardError()).trimmed();
            Result verdict = judgeStatus(gpgv->readAllStandardOutput(), diagnostics);
            if (verdict.ok() && (exitStatus != QProcess::NormalExit || exitCode != 0))
                verdict =
                    Result::failure(QStringLiteral("the signature does not verify (") + diagnostics + QLatin1Char(')'));
            if (!deadline->isActive()) verdict = Result::failure(QStringLiteral("gpgv did not finish"));
            done(verdict);
        });
    const QStringList arguments = {QStringLiteral("--status-fd"),
                                   QStringLiteral("1"),
                                   QStringLiteral("--keyring"),
                                   QFileInfo(keyring).absoluteFilePath(),
                                   QStringLiteral("--"),
                                   signatureFile,
                                   QStringLiteral("-")};
    // Started from the event loop, so that even a failed start is reported from there.
    QMetaObject::invokeMethod(
        context,
        [gpgv, deadline, arguments] {
            deadline->start(60000);
            gpgv->start(QStringLiteral("gpgv"), arguments);
        },
        Qt::QueuedConnection);
}

void verifyInstaller(const QString &file, const QString &signatureFile, const SignerTrust &trust, QObject *context,
                     const ResultReceiver &done)
{
    verifyDetachedData(file, signatureFile, trust, context, done);
}

bool installersSignedApart() { return true; }

bool canVerify(const SignerTrust &trust) { return QFileInfo::exists(trust.keyring); }

} // namespace platform
