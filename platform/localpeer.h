#pragma once

#include <QtGlobal>

namespace platform {

// Whether the process at the other end of a connected local socket (QLocalSocket's descriptor: a
// Unix socket, or a named pipe's handle on Windows) runs as this program's user. A pipe or socket
// made by someone else under an expected name is no peer to talk to.
bool localPeerIsThisUser(qintptr descriptor);

} // namespace platform
