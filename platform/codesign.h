#pragma once

#include "result.h"

namespace platform {

// Checks that signatureFile is a valid detached signature of file by a key in keyring; the error
// says why the file is not trusted.
Result verifyDetachedSignature(const QString &file, const QString &signatureFile, const QString &keyring);

// The same check with OpenPGP (gpgv) on every system, for data that carries no signature of its own
// (update channels); where the system has no OpenPGP check it fails and says so.
Result verifyOpenPgpSignature(const QString &file, const QString &signatureFile, const QString &keyring);

} // namespace platform
