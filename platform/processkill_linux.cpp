#include "processkill.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

static QString executableName(const QString &procEntry)
{
    QString target = QFile::symLinkTarget(procEntry + QStringLiteral("/exe"));
    if (target.isEmpty()) return {};
    static const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted)) target.chop(deleted.size());
    return QFileInfo(target).fileName();
}

// A killed process may linger as a zombie until its parent reaps it; it no longer runs.
static bool stillRunning(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}

void killProcessesByImageName(const QString &imageName)
{
    if (imageName.isEmpty()) return;
    QDir proc(QStringLiteral("/proc"));
    if (!proc.exists()) throw ProcessKillError("the process list (/proc) cannot be read");
    const uid_t me = ::getuid();
    const pid_t self = ::getpid();
    std::vector<pid_t> killed;
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric || pid == self) continue;
        const QString dir = proc.filePath(entry);
        struct stat st;
        if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || st.st_uid != me) continue;
        if (executableName(dir) != imageName) continue;
        if (::kill(pid, SIGKILL) == 0) killed.push_back(pid);
    }
    QElapsedTimer waited;
    waited.start();
    for (pid_t pid : killed) {
        while (stillRunning(pid) && waited.elapsed() < 10000) QThread::msleep(10);
    }
}

} // namespace platform
