/*
 * Carries out lock, suspend, hibernate, log-off, reboot and power-off through Win32 calls, and
 * sorts the errors they leave. A request makes its system call at once on the calling thread and
 * posts the outcome with a zero timer, so the caller needs a running Qt event loop to receive it.
 * Actions that stop the machine first switch on a privilege in the process token; log-off and lock
 * do without.
 */
#include "sessioncontrol.h"

#include "win32error.h"

#include <QTimer>

// windows.h first: the headers below rely on it.
#include <windows.h>

#include <powrprof.h>

namespace platform {
namespace {

// Ending the session or the machine needs the shutdown privilege in this process's token.
bool enableShutdownPrivilege()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // AdjustTokenPrivileges returns nonzero even when the account does not hold the privilege;
    // only the last error tells, as ERROR_NOT_ALL_ASSIGNED. Hence the third test, which has to
    // follow the call directly.
    const bool ok = LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)
                    && AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)
                    && GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return ok;
}

class WindowsSessionControl : public SessionControl
{
public:
    void request(SessionAction action, bool force, Answer answer) override
    {
        Result result;
        if (action == SessionAction::Lock) {
            if (!LockWorkStation()) result = Result::failure(windowsErrorText(GetLastError()));
        } else if (action == SessionAction::Suspend || action == SessionAction::Hibernate) {
            // Suspend is a real suspend, never hibernation; forced, applications are not asked.
            const BOOLEAN hibernate = action == SessionAction::Hibernate ? TRUE : FALSE;
            if (!enableShutdownPrivilege() || !SetSuspendState(hibernate, force ? TRUE : FALSE, FALSE))
                result = Result::failure(windowsErrorText(GetLastError()));
        } else {
            // Unforced, only programs that hang are ended and the others may still object; forced,
            // none is asked. An unforced reboot gives EWX_FORCEIFHUNG | EWX_REBOOT, 0x10 | 0x02 =
            // 0x12.
            UINT flags = force ? EWX_FORCE : EWX_FORCEIFHUNG;
            switch (action) {
            case SessionAction::LogOff: flags |= EWX_LOGOFF; break;
            case SessionAction::Reboot: flags |= EWX_REBOOT; break;
            case SessionAction::PowerOff: flags |= EWX_SHUTDOWN | EWX_POWEROFF; break;
            // Answered above; listed so that a new action has to be placed here by hand.
            case SessionAction::Suspend:
            case SessionAction::Hibernate:
            case SessionAction::Lock: return;
            }
            // Logging off needs no privilege, so it goes ahead even where the token cannot get
            // one.
            const bool privileged = action == SessionAction::LogOff || enableShutdownPrivilege();
            if (!privileged || !ExitWindowsEx(flags, SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_FLAG_PLANNED))
                result = Result::failure(windowsErrorText(GetLastError()));
        }
        // Answered from the event loop, as the contract says.
        QTimer::singleShot(0, [answer = std::move(answer), result] { answer(result); });
    }

    void queryAvailability(SessionAction action, AvailabilityAnswer answer) override
    {
        // Support is tested before permission. A machine that can suspend falls through to the
        // third test, so suspend without the privilege gives No, while a machine that cannot gives
        // NotSupported whatever the token holds.
        Availability known = Availability::Yes;
        if (action == SessionAction::Suspend && !IsPwrSuspendAllowed()) known = Availability::NotSupported;
        else if (action == SessionAction::Hibernate && !IsPwrHibernateAllowed()) known = Availability::NotSupported;
        else if (action != SessionAction::LogOff && action != SessionAction::Lock && !enableShutdownPrivilege())
            known = Availability::No;
        QTimer::singleShot(0, [answer = std::move(answer), known] { answer(known); });
    }
};

} // namespace

std::unique_ptr<SessionControl> createSessionControl() { return std::make_unique<WindowsSessionControl>(); }

// The failure arrives as text alone, so its code is found by producing the text of each listed
// code and comparing. The match is exact: text with a prefix added ends as Other.
Refusal refusalKind(const QString &error)
{
    struct Row
    {
        DWORD code;
        Refusal kind;
    };
    static constexpr Row kRefusals[] = {
        {ERROR_ACCESS_DENIED, Refusal::NotAuthorised},
        {ERROR_PRIVILEGE_NOT_HELD, Refusal::NotAuthorised},
        {ERROR_NOT_SUPPORTED, Refusal::NotSupported},
        {ERROR_INVALID_FUNCTION, Refusal::NotSupported},
    };
    // A refusal carries the system's text for its code.
    for (const Row &row : kRefusals) {
        if (error == windowsErrorText(row.code)) return row.kind;
    }
    return Refusal::Other;
}

} // namespace platform
