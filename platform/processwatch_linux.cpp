#include "processwatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

QString executableName(const QString &procEntry)
{
    QString target = QFile::symLinkTarget(procEntry + QStringLiteral("/exe"));
    if (target.isEmpty()) return {};
    static const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted)) target.chop(deleted.size());
    return QFileInfo(target).fileName();
}

// A process that ended lingers as a zombie until its parent reaps it; it no longer runs.
bool runsAndIsMine(const QString &procEntry)
{
    struct stat st;
    if (::stat(QFile::encodeName(procEntry).constData(), &st) != 0 || st.st_uid != ::getuid()) return false;
    QFile stat(procEntry + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}

} // namespace

QList<RunningProgram> userPrograms()
{
    QList<RunningProgram> out;
    const QDir proc(QStringLiteral("/proc"));
    const pid_t self = ::getpid();
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == self) continue;
        const QString dir = proc.filePath(entry);
        if (!runsAndIsMine(dir)) continue;
        const QString name = executableName(dir);
        if (!name.isEmpty()) out.append({pid, name});
    }
    return out;
}

bool sameProgramName(const QString &a, const QString &b) { return a == b; }

// A pidfd becomes readable when its process ends: no polling, and no confusion with a later
// process that gets the same id.
struct ProcessEndWatch::Pid
{
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    ~Pid()
    {
        notifier.reset();
        if (fd >= 0) ::close(fd);
    }
};

ProcessEndWatch::ProcessEndWatch() = default;
ProcessEndWatch::~ProcessEndWatch() = default;

std::unique_ptr<ProcessEndWatch> ProcessEndWatch::forPid(qint64 pid, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error) *error = why;
        return nullptr;
    };
    if (pid <= 0 || pid == ::getpid() || !runsAndIsMine(QStringLiteral("/proc/%1").arg(pid)))
        return fail(QStringLiteral("no program of yours has the process id %1").arg(pid));
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    std::unique_ptr<ProcessEndWatch> watch(new ProcessEndWatch);
    watch->m_pid = std::make_unique<Pid>();
    watch->m_pid->fd = fd;
    watch->m_pid->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(watch->m_pid->notifier.get(), &QSocketNotifier::activated, watch.get(), [w = watch.get()] {
        w->m_pid->notifier->setEnabled(false);
        Q_EMIT w->ended();
    });
    return watch;
}

} // namespace platform
