#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/time.h>
#endif

// Whole-file reads and writes for fixtures; a file that cannot be read reads as empty.
namespace testfiles {

inline QByteArray read(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Creates the folders on the way.
inline bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Makes path (a link itself, not what it leads to) look last written that many seconds ago.
inline bool age(const QString &path, int seconds)
{
#ifdef Q_OS_WIN
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                                 FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
    t.QuadPart -= ULONGLONG(seconds) * 10000000; // 100 ns steps
    const FILETIME then{t.LowPart, t.HighPart};
    const bool done = SetFileTime(h, nullptr, &then, &then);
    CloseHandle(h);
    return done;
#else
    struct timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    return ::lutimes(QFile::encodeName(path).constData(), times) == 0;
#endif
}

#ifdef Q_OS_WIN
// While it lives, the file can be read but not replaced or deleted, as when another program holds
// it open.
struct HeldOpen
{
    explicit HeldOpen(const QString &path)
        : handle(CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), GENERIC_READ,
                             FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr))
    {
    }
    ~HeldOpen() { CloseHandle(handle); }
    HANDLE handle;
};
#else
// While it lives, no file of this process may grow past a few bytes: writes fail midway, even for root.
struct TinyFileLimit
{
    explicit TinyFileLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit tiny = old;
        tiny.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~TinyFileLimit() { setrlimit(RLIMIT_FSIZE, &old); }
    rlimit old;
};
#endif

} // namespace testfiles
