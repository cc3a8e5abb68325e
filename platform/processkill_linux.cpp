#include "processkill.h"
#include "processwatch.h"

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

// How long a program asked to end may take to save and exit before it is killed.
static constexpr qint64 kGraceMs = 5000;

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
    if (!QDir(QStringLiteral("/proc")).exists()) throw ProcessKillError("the process list (/proc) cannot be read");
    std::vector<pid_t> matched;
    for (const RunningProgram &program : userPrograms()) {
        if (program.name != imageName) continue;
        const auto pid = static_cast<pid_t>(program.pid);
        // Asked first, so the program can save its work the way it does when its session ends.
        if (::kill(pid, SIGTERM) == 0) matched.push_back(pid);
    }
    const auto waitForEnd = [&matched](qint64 ms) {
        QElapsedTimer waited;
        waited.start();
        for (pid_t pid : matched) {
            while (stillRunning(pid) && waited.elapsed() < ms) QThread::msleep(10);
        }
    };
    waitForEnd(kGraceMs);
    bool forced = false;
    for (pid_t pid : matched) {
        if (stillRunning(pid) && ::kill(pid, SIGKILL) == 0) forced = true;
    }
    if (forced) waitForEnd(10000);
}

} // namespace platform
