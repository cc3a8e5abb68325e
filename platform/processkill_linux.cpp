#include "processending.h"
#include "processkill.h"
#include "processwatch.h"

#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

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
bool hasEnded(int pidfd)
{
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Asked processes on their way out, watched through their pidfds from the event loop.
class Stopping : public EndingProcesses
{
public:
    Stopping(std::vector<int> pidfds, QObject *context, ResultReceiver done)
        : EndingProcesses(context, std::move(done)), m_pidfds(std::move(pidfds))
    {
    }
    ~Stopping() override
    {
        for (int fd : m_pidfds) ::close(fd);
    }
    Stopping(const Stopping &) = delete;
    Stopping &operator=(const Stopping &) = delete;

    void start()
    {
        // Asked first, so the program can save its work the way it does when its session ends.
        for (int fd : m_pidfds) {
            if (sendSignal(fd, SIGTERM) != 0) continue;
            auto *watch = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
            waitFor();
            connect(watch, &QSocketNotifier::activated, this, [this, watch] {
                watch->setEnabled(false);
                ended();
            });
            m_asked.push_back(fd);
        }
        waitedForAll();
        // The full grace time: a coarse timer may end it early.
        if (!m_asked.empty()) QTimer::singleShot(kGraceMs, Qt::PreciseTimer, this, &Stopping::kill);
    }

private:
    void kill()
    {
        for (int fd : m_asked) {
            if (!hasEnded(fd) && sendSignal(fd, SIGKILL) != 0 && errno != ESRCH)
                return finish(Result::failure(QStringLiteral("cannot end a process: ")
                                              + QString::fromLocal8Bit(std::strerror(errno))));
        }
        QTimer::singleShot(kKilledMs, this,
                           [this] { finish(Result::failure(QStringLiteral("a killed process did not end"))); });
    }

    std::vector<int> m_pidfds;
    std::vector<int> m_asked;
};

} // namespace

void HeldProcesses::stop(QObject *context, ResultReceiver done)
{
    std::vector<int> pidfds;
    pidfds.swap(m_held->pidfds);
    (new Stopping(std::move(pidfds), context, std::move(done)))->start();
}

} // namespace platform
