#pragma once

#include <QString>

namespace platform {

struct TrustVerdict
{
    bool trusted = false;
    QString reason; // why the file is not trusted; empty when it is
};

// Checks that signatureFile is a valid detached signature of file by a key in keyring.
TrustVerdict verifyDetachedSignature(const QString &file, const QString &signatureFile, const QString &keyring);

} // namespace platform
