/*
 * Asks the kernel who is at the socket's other end and compares that user with this process's
 * effective one.
 */
#include "localpeer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace platform {

bool localPeerIsThisUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
    return peer.uid == geteuid();
}

} // namespace platform
