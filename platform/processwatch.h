#pragma once

#include "result.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

namespace platform {

// A program of the current user that is running now.
struct RunningProgram
{
    qint64 pid = 0;
    QString name;  // the executable's file name ("firefox-esr", "notepad.exe")
    QString title; // its main window's title, where the system tells
};

// The current user's running programs, this one left out; nothing when the list cannot be read.
QList<RunningProgram> userPrograms();
// The same without window titles (which cost a look at the display).
QList<RunningProgram> userProcesses();
// The ids of this user's running processes with that executable name: cheap enough to ask often.
QList<qint64> userProcessIds(const QString &name);
// The executable file name of one running process of this user; empty when there is none.
QString userProcessName(qint64 pid);

class ProcessEndWatch;

// A watch that was set up, or why none could be.
struct [[nodiscard]] WatchResult : Result
{
    std::unique_ptr<ProcessEndWatch> watch;
};

// Tells, once, that what it watches has ended: one process, or every process of the user with one
// executable name. Either is noticed as it ends, by the processes' own handles: nothing is polled.
class ProcessEndWatch : public QObject
{
    Q_OBJECT
public:
    ~ProcessEndWatch() override;

    // Fails when no process of this user has that id.
    static WatchResult forPid(qint64 pid);
    // Fails when no process of this user has that name.
    static WatchResult forName(const QString &name);

Q_SIGNALS:
    void ended();

private:
    ProcessEndWatch();
    struct Pid;
    std::unique_ptr<Pid> m_pid;
};

// Executable names compare as the system compares file names.
bool sameProgramName(const QString &a, const QString &b);

} // namespace platform
