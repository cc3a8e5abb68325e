#pragma once

#include "result.h"

namespace platform {

// Checks that signatureFile is a valid detached signature of file by a key in keyring; the error
// says why the file is not trusted.
Result verifyDetachedSignature(const QString &file, const QString &signatureFile, const QString &keyring);

// Whether an installer's signature is a file of its own beside it (OpenPGP on Linux), rather than
// inside it (Authenticode on Windows).
bool installersSignedApart();

// Whether installers can be checked here at all: on Linux only with a keyring, on Windows always
// (their Authenticode signature is checked against the system's trust).
bool canVerifyInstallers(const QString &keyring);

// The same check with OpenPGP (gpgv) on every system, for data that carries no signature of its own
// (update channels); where the system has no OpenPGP check it fails and says so.
Result verifyOpenPgpSignature(const QString &file, const QString &signatureFile, const QString &keyring);

} // namespace platform
