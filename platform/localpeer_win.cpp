#include "localpeer.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace platform {

namespace {

// The user a process runs as, as a copy of its token's SID; empty when it cannot be read.
std::vector<BYTE> processUser(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    const std::unique_ptr<void, decltype(&CloseHandle)> closeToken(token, &CloseHandle);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    const PSID sid = reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid;
    if (!IsValidSid(sid)) return {};
    const auto *bytes = static_cast<const BYTE *>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

} // namespace

bool localPeerIsThisUser(qintptr descriptor)
{
    const auto pipe = reinterpret_cast<HANDLE>(descriptor);
    // One end asks about the other: the server about its client, a client about the server.
    ULONG pid = 0;
    DWORD flags = 0;
    if (!GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr)) return false;
    const bool serverEnd = (flags & PIPE_SERVER_END) != 0;
    if (!(serverEnd ? GetNamedPipeClientProcessId(pipe, &pid) : GetNamedPipeServerProcessId(pipe, &pid))) return false;
    HANDLE peer = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!peer) return false;
    const std::unique_ptr<void, decltype(&CloseHandle)> closePeer(peer, &CloseHandle);
    const std::vector<BYTE> theirs = processUser(peer);
    return !theirs.empty() && theirs == processUser(GetCurrentProcess());
}

} // namespace platform
