#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

namespace platform {

// SHA-256 by the system's own implementation (OpenSSL's libcrypto; CNG on Windows), which uses the
// processor's SHA instructions: an installer of hundreds of megabytes is hashed as fast as it arrives.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void addData(QByteArrayView data);
    // The digest (32 bytes); the object is spent afterwards.
    QByteArray result();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
