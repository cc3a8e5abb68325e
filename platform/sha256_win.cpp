/*
 * Hashes through a CNG provider and hash handle, opened on construction and released with the
 * state. If either cannot be opened, addData() does nothing and result() returns an empty array,
 * which is how a caller learns of it.
 */
#include "sha256.h"

// windows.h first: the headers below rely on it.
#include <windows.h>

#include <bcrypt.h>

namespace platform {

struct Sha256::State
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State()
    {
        // The hash goes before the provider it was made from.
        if (hash) BCryptDestroyHash(hash);
        if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    if (BCryptOpenAlgorithmProvider(&m_state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0)
        BCryptCreateHash(m_state->algorithm, &m_state->hash, nullptr, 0, nullptr, 0, 0);
}

Sha256::~Sha256() = default;

void Sha256::addData(QByteArrayView data)
{
    // CNG takes at most 4 GiB a call.
    while (m_state->hash && !data.isEmpty()) {
        // Parts of 1 GiB fit a ULONG: 2.5 GiB goes in as 1, 1 and 0.5.
        const qsizetype part = std::min<qsizetype>(data.size(), qsizetype{1} << 30);
        BCryptHashData(m_state->hash, reinterpret_cast<PUCHAR>(const_cast<char *>(data.data())), ULONG(part), 0);
        data = data.sliced(part);
    }
}

QByteArray Sha256::result()
{
    QByteArray digest(32, Qt::Uninitialized);
    if (!m_state->hash || BCryptFinishHash(m_state->hash, reinterpret_cast<PUCHAR>(digest.data()), 32, 0) != 0)
        return {};
    return digest;
}

} // namespace platform
