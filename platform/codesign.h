#pragma once

#include "result.h"

#include <QStringList>

namespace platform {

// Whose signatures an update is accepted from: the OpenPGP keys of a keyring (Linux), or the
// publishers' certificates, each named by the SHA-256 of its DER encoding (Windows).
struct SignerTrust
{
    QString keyring;
    QStringList certificateSha256;
};

// Checks an installer: its detached OpenPGP signature (signatureFile) on Linux; on Windows its
// Authenticode signature, which the system must trust and whose signing certificate must be a
// pinned one. The verdict goes to done (see ResultReceiver); a refusal says why the file is not
// trusted. The file must stay open and unchanged until the verdict has come.
void verifyInstaller(const QString &file, const QString &signatureFile, const SignerTrust &trust, QObject *context,
                     const ResultReceiver &done);

// Checks data that carries no signature of its own (an update channel) against its detached
// signature: OpenPGP with the keyring on Linux; CMS (PKCS#7, DER) by a pinned certificate on Windows.
void verifyDetachedData(const QString &file, const QString &signatureFile, const SignerTrust &trust, QObject *context,
                        const ResultReceiver &done);

// Whether an installer's signature is a file of its own beside it (OpenPGP on Linux), rather than
// inside it (Authenticode on Windows).
bool installersSignedApart();

// Whether anything can be verified here with that trust: a keyring on Linux, a pinned certificate on
// Windows. Without it nothing is installed.
bool canVerify(const SignerTrust &trust);

} // namespace platform
