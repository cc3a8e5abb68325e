#pragma once

#include "result.h"

#include <QObject>
#include <memory>

namespace platform {

class HeldFile;

// A program started as the shell opens a file. ended() comes from the event loop when it ends; the
// program is stopped only by stop() or by destroying this object.
class StartedProgram : public QObject
{
    Q_OBJECT
public:
    ~StartedProgram() override;
    bool running() const;
    void stop();

    struct Impl;

Q_SIGNALS:
    void ended();

private:
    friend struct ProgramStart;
    explicit StartedProgram(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// What openAsProgram started, or why it could not.
struct [[nodiscard]] ProgramStart : Result
{
    std::unique_ptr<StartedProgram> program;
    static ProgramStart started(std::unique_ptr<StartedProgram::Impl> impl);
};

// Starts the file at path the way the shell's open action does, with no command interpreter and
// no arguments, in workingDirectory, and returns once it runs or has failed to start. On Windows
// this is ShellExecuteEx, so an installer that asks for elevation gets the system's prompt (and a
// declined prompt is a failed start); on Linux the file is run as a program. held: the checked file,
// where what starts must be exactly what was checked (on Linux its sealed copy is what runs).
ProgramStart openAsProgram(const QString &path, const QString &workingDirectory, const HeldFile *held = nullptr);

} // namespace platform
