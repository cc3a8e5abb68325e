#pragma once

#include <QObject>
#include <functional>

namespace platform {

// Calls handler from context's event loop when the system or the user asks the program to end (on
// Linux SIGTERM, SIGINT and SIGHUP: a stop request, Ctrl+C, the end of the terminal or session), so
// that the program can end the normal way. Set once per program; the handler lives as long as context.
void onTerminationRequest(QObject *context, std::function<void()> handler);

} // namespace platform
