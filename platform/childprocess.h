#pragma once

class QProcess;

namespace platform {

// The process, once started, ends when this program ends, however it ends (even killed), instead
// of going on writing files nobody will read. Call before start().
void endWithThisProgram(QProcess &process);

} // namespace platform
