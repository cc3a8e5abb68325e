#include "termination.h"

#include <QCoreApplication>
#include <QPointer>

#include <windows.h>

namespace platform {
namespace {

QPointer<QObject> g_context;
std::function<void()> g_handler;

// Called on a thread of the console's own: the handler runs in the context's event loop.
BOOL WINAPI onConsoleEvent(DWORD)
{
    if (!g_context) return FALSE;
    QMetaObject::invokeMethod(
        g_context,
        [] {
            if (g_handler) g_handler();
        },
        Qt::QueuedConnection);
    return TRUE;
}

} // namespace

void onTerminationRequest(QObject *context, std::function<void()> handler)
{
    g_context = context;
    g_handler = std::move(handler);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

} // namespace platform
