#pragma once

#include "result.h"

namespace platform {

// Checks that signatureFile is a valid detached signature of file by a key in keyring; the error
// says why the file is not trusted.
Result verifyDetachedSignature(const QString &file, const QString &signatureFile, const QString &keyring);

} // namespace platform
