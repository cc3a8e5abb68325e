#include "processwatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifdef QUORVANE_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace platform {

namespace {

#ifdef QUORVANE_HAVE_X11
// A window may go between listing and asking; its error must not end this program.
int ignoreXError(Display *, XErrorEvent *) { return 0; }

// A property's items: bytes for format 8, longs (Xlib's way) for format 32.
template <typename Item> QList<Item> windowProperty(Display *display, Window window, Atom property, Atom type)
{
    QList<Item> items;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 65536, False, type, &actualType, &format, &count, &left, &data)
            == Success
        && data && actualType == type && format == (sizeof(Item) == 1 ? 8 : 32)) {
        const auto *first = reinterpret_cast<const Item *>(data);
        items = QList<Item>(first, first + count);
    }
    if (data) XFree(data);
    return items;
}

// The titles of the X11 display's application windows by the owner's process id: the window
// manager's client list, else the root's mapped children. Nothing without a display (Wayland-only,
// a console).
QHash<qint64, QString> windowTitles()
{
    QHash<qint64, QString> titles;
    Display *display = XOpenDisplay(nullptr);
    if (!display) return titles;
    const auto previous = XSetErrorHandler(ignoreXError);
    const Window root = DefaultRootWindow(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    QList<Window> windows;
    for (long window : windowProperty<long>(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW))
        windows << Window(window);
    if (windows.isEmpty()) {
        Window rootReturn = 0;
        Window parent = 0;
        Window *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
                    windows << children[i];
            }
            XFree(children);
        }
    }
    for (Window window : std::as_const(windows)) {
        const QList<long> pid = windowProperty<long>(display, window, pidAtom, XA_CARDINAL);
        if (pid.isEmpty() || titles.contains(pid.constFirst())) continue;
        const QList<char> name = windowProperty<char>(display, window, nameAtom, utf8);
        QString title = QString::fromUtf8(name.constData(), name.size());
        if (title.isEmpty()) {
            char *old = nullptr;
            if (XFetchName(display, window, &old) && old) title = QString::fromLocal8Bit(old);
            if (old) XFree(old);
        }
        if (!title.isEmpty()) titles.insert(pid.constFirst(), title);
    }
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return titles;
}
#else
QHash<qint64, QString> windowTitles() { return {}; }
#endif

QString executableName(const QString &procEntry)
{
    QString target = QFile::symLinkTarget(procEntry + QStringLiteral("/exe"));
    if (target.isEmpty()) return {};
    static const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted)) target.chop(deleted.size());
    return QFileInfo(target).fileName();
}

// A process that ended lingers as a zombie until its parent reaps it; it no longer runs.
bool runsAndIsMine(const QString &procEntry)
{
    struct stat st;
    if (::stat(QFile::encodeName(procEntry).constData(), &st) != 0 || st.st_uid != ::getuid()) return false;
    QFile stat(procEntry + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}

// Each running process of this user (this one left out) with its executable's file name, from one
// pass over /proc at two system calls a process: its owner, then its executable, which a zombie no
// longer has. Thousands of processes take milliseconds.
template <typename Visit> void forEachUserProcess(Visit &&visit)
{
    DIR *proc = ::opendir("/proc");
    if (!proc) return;
    const int procFd = ::dirfd(proc);
    const uid_t me = ::getuid();
    const pid_t self = ::getpid();
    char target[PATH_MAX];
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        struct stat st;
        if (::fstatat(procFd, entry->d_name, &st, 0) != 0 || st.st_uid != me) continue;
        char exe[NAME_MAX + 8];
        std::snprintf(exe, sizeof exe, "%s/exe", entry->d_name);
        const ssize_t size = ::readlinkat(procFd, exe, target, sizeof target);
        if (size <= 0 || size == ssize_t(sizeof target)) continue;
        QByteArrayView path(target, size);
        if (path.endsWith(" (deleted)")) path.chop(10);
        visit(qint64(pid), path.sliced(path.lastIndexOf('/') + 1));
    }
    ::closedir(proc);
}

} // namespace

QString userProcessName(qint64 pid)
{
    const QString dir = QStringLiteral("/proc/%1").arg(pid);
    return pid > 0 && runsAndIsMine(dir) ? executableName(dir) : QString();
}

QList<RunningProgram> userPrograms()
{
    QList<RunningProgram> out = userProcesses();
    const QHash<qint64, QString> titles = windowTitles();
    for (RunningProgram &program : out) program.title = titles.value(program.pid);
    return out;
}

QList<RunningProgram> userProcesses()
{
    QList<RunningProgram> out;
    forEachUserProcess([&out](qint64 pid, QByteArrayView name) {
        if (!name.isEmpty()) out.append({pid, QFile::decodeName(name.toByteArray()), {}});
    });
    return out;
}

QList<qint64> userProcessIds(const QString &name)
{
    // Compared as bytes: no text is made for the thousands of processes of other names.
    const QByteArray wanted = QFile::encodeName(name);
    QList<qint64> ids;
    forEachUserProcess([&ids, &wanted](qint64 pid, QByteArrayView found) {
        if (found == wanted) ids << pid;
    });
    return ids;
}

bool sameProgramName(const QString &a, const QString &b) { return a == b; }

// A pidfd becomes readable when its process ends: no polling, and no confusion with a later
// process that gets the same id.
struct ProcessEndWatch::Pid
{
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    ~Pid()
    {
        notifier.reset();
        if (fd >= 0) ::close(fd);
    }
};

ProcessEndWatch::ProcessEndWatch() = default;
ProcessEndWatch::~ProcessEndWatch() = default;

WatchResult ProcessEndWatch::forPid(qint64 pid)
{
    const auto fail = [](const QString &why) { return WatchResult{Result::failure(why), nullptr}; };
    if (pid <= 0 || pid == ::getpid() || !runsAndIsMine(QStringLiteral("/proc/%1").arg(pid)))
        return fail(QStringLiteral("no program of yours has the process id %1").arg(pid));
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    std::unique_ptr<ProcessEndWatch> watch(new ProcessEndWatch);
    watch->m_pid = std::make_unique<Pid>();
    watch->m_pid->fd = fd;
    watch->m_pid->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(watch->m_pid->notifier.get(), &QSocketNotifier::activated, watch.get(), [w = watch.get()] {
        w->m_pid->notifier->setEnabled(false);
        Q_EMIT w->ended();
    });
    return {Result::success(), std::move(watch)};
}

} // namespace platform
