// Test helper: a program that only waits, for as many seconds as its argument says. On Windows a
// second argument "desktop" makes it keep a hidden window meanwhile, so that wine's desktop process
// is started by it and stays up (scripts/windows/test.sh).
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
#ifdef _WIN32
    if (argc > 2 && std::strcmp(argv[2], "desktop") == 0) {
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        // Messages are answered: a broadcast to every window must not wait on this one.
        SetTimer(nullptr, 0, UINT(seconds) * 1000U, nullptr);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0 && message.message != WM_TIMER) DispatchMessageW(&message);
        return 0;
    }
#endif
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}
