/*
 * Accepts a signed file only when two independent answers agree: Windows finds the signature
 * valid, and the signer's certificate is one of the pinned ones. An installer carries its
 * signature inside and goes through WinVerifyTrust; other data is read into memory with a separate
 * signature and goes through the CMS functions, with its digest compared once more. Both paths
 * refuse at once when no pin is configured. The verdict is worked out during the caller's call,
 * and only its delivery to done waits for context's event loop.
 */
#include "codesign.h"

#include "smallfile.h"
#include "win32error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QObject>

// windows.h first: the headers below rely on it.
#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

namespace platform {

namespace {

// A detached signature is a few kilobytes, a channel well under a mebibyte.
constexpr qint64 kMaxSignatureBytes = qint64{64} * 1024;
constexpr qint64 kMaxSignedDataBytes = qint64{1024} * 1024;

// Trust in the system's authorities says only that someone is who they say: which publisher may
// sign this program's updates is pinned, by the SHA-256 of its certificate.
Result pinned(PCCERT_CONTEXT certificate, const SignerTrust &trust)
{
    // Null comes from a signer whose chain could not be read, and must refuse rather than be
    // dereferenced.
    if (!certificate) return Result::failure(QStringLiteral("the signer's certificate cannot be read"));
    // The digest covers the whole encoded certificate, not just its key, so a renewed certificate
    // of the same publisher needs a pin of its own.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(certificate->pbCertEncoded, qsizetype(certificate->cbCertEncoded)),
                                 QCryptographicHash::Sha256)
            .toHex());
    for (const QString &accepted : trust.certificateSha256) {
        // The digest is 64 hexadecimal digits without separators; a pin may differ from it in
        // letter case but in nothing else.
        if (accepted.compare(digest, Qt::CaseInsensitive) == 0) return Result::success();
    }
    return Result::failure(
        QStringLiteral("signed by a publisher that is not accepted (certificate SHA-256 %1)").arg(digest));
}

// The signature covers the signed attributes, and they name the content's digest: that digest must be
// the content's own SHA-256, compared here rather than trusted to the system (wine's check skips it).
Result digestMatches(const QByteArray &signature, const QByteArray &content)
{
    // Opened only to parse the signature: the content is never fed to this message, its hash is
    // computed separately below.
    HCRYPTMSG message =
        CryptMsgOpenToDecode(PKCS_7_ASN_ENCODING | X509_ASN_ENCODING, CMSG_DETACHED_FLAG, 0, 0, nullptr, nullptr);
    if (!message) return Result::failure(windowsErrorText(GetLastError()));
    // The verdict starts as a refusal, so each early way out (unparsable message, other hash
    // algorithm, missing attribute) refuses without code of its own.
    Result verdict = Result::failure(QStringLiteral("the signature names no SHA-256 digest of the content"));
    DWORD size = 0;
    if (CryptMsgUpdate(message, reinterpret_cast<const BYTE *>(signature.constData()), DWORD(signature.size()), TRUE)
        && CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size)) {
        // The first call gave the size, this buffer takes the result. The structure's pointers
        // lead into the same buffer, so info must outlive each use of signer.
        QByteArray info(qsizetype(size), Qt::Uninitialized);
        auto *signer = reinterpret_cast<CMSG_SIGNER_INFO *>(info.data());
        if (CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, signer, &size)
            && qstrcmp(signer->HashAlgorithm.pszObjId, szOID_NIST_sha256) == 0) {
            for (DWORD i = 0; i < signer->AuthAttrs.cAttr; ++i) {
                const CRYPT_ATTRIBUTE &attribute = signer->AuthAttrs.rgAttr[i];
                // An attribute holding no value or several is passed over: rgValue[0] is read only
                // when there is exactly one.
                if (qstrcmp(attribute.pszObjId, szOID_RSA_messageDigest) != 0 || attribute.cValue != 1) continue;
                CRYPT_DATA_BLOB *stated = nullptr;
                DWORD statedSize = 0;
                if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_OCTET_STRING, attribute.rgValue[0].pbData,
                                         attribute.rgValue[0].cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &stated,
                                         &statedSize))
                    break;
                const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
                // Lengths are compared first: a stated digest of 20 bytes against the 32 of
                // SHA-256 ends here, and memcmp never reads past either buffer.
                const bool same = stated->cbData == DWORD(digest.size())
                                  && memcmp(stated->pbData, digest.constData(), stated->cbData) == 0;
                // CRYPT_DECODE_ALLOC_FLAG made the system allocate stated, so it is released here,
                // after its last use.
                LocalFree(stated);
                verdict = same ? Result::success()
                               : Result::failure(QStringLiteral("the signed digest is not the content's"));
                break;
            }
        }
    }
    CryptMsgClose(message);
    return verdict;
}

Result noPin() { return Result::failure(QStringLiteral("no publisher is named in the configuration (signer_sha256)")); }

Result installerVerdict(const QString &file, const SignerTrust &trust)
{
    // Without a pin, a valid signature by anyone known to the system would have nothing to be
    // measured against, so the file is not even looked at.
    if (trust.certificateSha256.isEmpty()) return noPin();
    const std::wstring path = QDir::toNativeSeparators(file).toStdWString();
    WINTRUST_FILE_INFO fileInfo = {};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = path.c_str();
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    // Verifying this way leaves state open behind hWVTStateData; the signer is read from it, and a
    // second call has to close it.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID policy = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    Result verdict = Result::success();
    if (status != ERROR_SUCCESS) {
        verdict = Result::failure(QStringLiteral("the signature does not verify (") + windowsErrorText(DWORD(status))
                                  + QLatin1Char(')'));
    } else {
        // The signer as the check saw it, compared before its state is let go.
        CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        // Signer 0 is the primary one, and element 0 of its chain is the signing certificate
        // itself; the issuers follow it. Pinning an issuer's digest would therefore match nothing.
        CRYPT_PROVIDER_SGNR *signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        PCCERT_CONTEXT certificate =
            signer && signer->csCertChain > 0 && signer->pasCertChain ? signer->pasCertChain[0].pCert : nullptr;
        verdict = pinned(certificate, trust);
    }
    // Runs after a failed check too, since the state was requested either way. The provider,
    // signer and certificate pointers are dead afterwards; verdict holds only its own text.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    return verdict;
}

Result detachedDataVerdict(const QString &file, const QString &signatureFile, const SignerTrust &trust)
{
    if (trust.certificateSha256.isEmpty()) return noPin();
    const SmallFile signature = readSmallFile(signatureFile, kMaxSignatureBytes);
    if (!signature.ok())
        return Result::failure(QStringLiteral("no signature was found (") + signature.error + QLatin1Char(')'));
    const SmallFile content = readSmallFile(file, kMaxSignedDataBytes);
    if (!content.ok()) return Result::failure(content.error);
    CRYPT_VERIFY_MESSAGE_PARA parameters = {};
    parameters.cbSize = sizeof parameters;
    parameters.dwMsgAndCertEncodingType = PKCS_7_ASN_ENCODING | X509_ASN_ENCODING;
    // The function takes the content as a list of pieces with matching sizes; here the list has
    // one piece, the whole file.
    const BYTE *parts[] = {reinterpret_cast<const BYTE *>(content.bytes.constData())};
    DWORD sizes[] = {DWORD(content.bytes.size())};
    PCCERT_CONTEXT signer = nullptr;
    // The certificate comes from the signature itself: the pin, not a store, says whether it counts.
    if (!CryptVerifyDetachedMessageSignature(&parameters, 0,
                                             reinterpret_cast<const BYTE *>(signature.bytes.constData()),
                                             DWORD(signature.bytes.size()), 1, parts, sizes, &signer)) {
        // Read before the certificate is freed, because a later system call may overwrite the
        // thread's last error.
        const DWORD error = GetLastError();
        if (signer) CertFreeCertificateContext(signer);
        return Result::failure(QStringLiteral("the signature does not verify (") + windowsErrorText(error)
                               + QLatin1Char(')'));
    }
    Result verdict = pinned(signer, trust);
    CertFreeCertificateContext(signer);
    // Both checks look at signer 0 of the same bytes in memory, so the pinned certificate and the
    // compared digest belong to one signer, and a change on disk in between has no effect.
    if (verdict.ok()) verdict = digestMatches(signature.bytes, content.bytes);
    if (!verdict.ok())
        return Result::failure(QStringLiteral("the signature does not verify (") + verdict.error + QLatin1Char(')'));
    return verdict;
}

} // namespace

// The system's checks are calls, not processes to wait for: their verdict is posted at once.
void verifyInstaller(const QString &file, const QString &, const SignerTrust &trust, QObject *context,
                     const ResultReceiver &done)
{
    // The capture is evaluated before the call is posted, so the check blocks the caller and the
    // file is needed only until this function returns. done never runs from inside it, and not at
    // all if context is destroyed first.
    QMetaObject::invokeMethod(
        context, [done, verdict = installerVerdict(file, trust)] { done(verdict); }, Qt::QueuedConnection);
}

void verifyDetachedData(const QString &file, const QString &signatureFile, const SignerTrust &trust, QObject *context,
                        const ResultReceiver &done)
{
    QMetaObject::invokeMethod(
        context, [done, verdict = detachedDataVerdict(file, signatureFile, trust)] { done(verdict); },
        Qt::QueuedConnection);
}

// Matches verifyInstaller above, which ignores its signature file.
bool installersSignedApart() { return false; }

// The same condition under which both verdicts get past noPin().
bool canVerify(const SignerTrust &trust) { return !trust.certificateSha256.isEmpty(); }

} // namespace platform
