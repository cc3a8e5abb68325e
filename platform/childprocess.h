#pragma once

#include <memory>

class QProcess;

namespace platform {

// The process, once started, ends when this program ends, however it ends (even killed), instead
// of going on writing files nobody will read. Call before start().
void endWithThisProgram(QProcess &process);

// Kills the process without waiting for it: nothing it signals arrives any more, and the object goes
// once its end has been reported.
void killAndLetGo(std::unique_ptr<QProcess> process);

} // namespace platform
