/*
 * Feeds data to an OpenSSL digest context that is set up on construction and finalised by
 * result().
 */
#include "sha256.h"

#include <openssl/evp.h>

namespace platform {

struct Sha256::State
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : m_state(std::make_unique<State>()) { EVP_DigestInit_ex(m_state->context, EVP_sha256(), nullptr); }

Sha256::~Sha256() = default;

void Sha256::addData(QByteArrayView data) { EVP_DigestUpdate(m_state->context, data.data(), size_t(data.size())); }

QByteArray Sha256::result()
{
    // The buffer has room for OpenSSL's longest digest, 64 bytes; the call reports 32 for SHA-256
    // and the rest is cut off.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    EVP_DigestFinal_ex(m_state->context, reinterpret_cast<unsigned char *>(digest.data()), &size);
    digest.resize(qsizetype(size));
    return digest;
}

} // namespace platform
