#include "processkill.h"
#include "processwatch.h"

#include <QDir>
#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform {

// How long a program asked to end may take to save and exit before it is killed.
static constexpr qint64 kGraceMs = 5000;
// How long a killed program may take to be gone.
static constexpr qint64 kKilledMs = 10000;

struct HeldProcesses::Held
{
    std::vector<int> pidfds;
    ~Held()
    {
        for (int fd : pidfds) ::close(fd);
    }
};

HeldProcesses::HeldProcesses() : m_held(std::make_unique<Held>()) {}
HeldProcesses::~HeldProcesses() = default;

qsizetype HeldProcesses::count() const { return qsizetype(m_held->pidfds.size()); }

Result HeldProcesses::find(const QString &imageName)
{
    m_held = std::make_unique<Held>();
    if (imageName.isEmpty()) return Result::success();
    if (!QDir(QStringLiteral("/proc")).exists())
        return Result::failure(QStringLiteral("the process list (/proc) cannot be read"));
    for (const RunningProgram &program : userProcesses()) {
        if (program.name != imageName) continue;
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(program.pid), 0));
        if (fd < 0) continue; // ended meanwhile
        // The number may have gone to another process between the list and the opening: what is
        // held must still be this user's program of that name.
        if (userProcessName(program.pid) != imageName) {
            ::close(fd);
            continue;
        }
        m_held->pidfds.push_back(fd);
    }
    return Result::success();
}

namespace {

int sendSignal(int pidfd, int signal)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// A pidfd turns readable once its process has ended (a zombie has ended too).
bool ended(int pidfd)
{
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Waits until every one has ended or ms have passed; true when all have.
bool waitForEnd(const std::vector<int> &pidfds, qint64 ms)
{
    QElapsedTimer waited;
    waited.start();
    for (int fd : pidfds) {
        for (;;) {
            const qint64 left = ms - waited.elapsed();
            if (left <= 0) return std::all_of(pidfds.begin(), pidfds.end(), ended);
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, int(left));
            if (ready > 0) break;
            if (ready < 0 && errno != EINTR) return false;
        }
    }
    return true;
}

} // namespace

Result HeldProcesses::stop()
{
    std::vector<int> asked;
    // Asked first, so the program can save its work the way it does when its session ends.
    for (int fd : m_held->pidfds) {
        if (sendSignal(fd, SIGTERM) == 0) asked.push_back(fd);
    }
    if (waitForEnd(asked, kGraceMs)) return Result::success();
    for (int fd : asked) {
        if (!ended(fd) && sendSignal(fd, SIGKILL) != 0 && errno != ESRCH)
            return Result::failure(QStringLiteral("cannot end a process: ")
                                   + QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!waitForEnd(asked, kKilledMs)) return Result::failure(QStringLiteral("a killed process did not end"));
    return Result::success();
}

} // namespace platform
