#include "shellopen.h"
#include "shellwords.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {

static Result errnoText(int error) { return Result::failure(QString::fromLocal8Bit(std::strerror(error))); }

Result startDetached(const QString &program, const QStringList &arguments, const QString &workingDir,
                     const QStringList &setVariables)
{
    // Everything the child needs is prepared before fork: only async-signal-safe calls after it.
    const QByteArray programBytes = QFile::encodeName(program);
    std::vector<QByteArray> argBytes;
    argBytes.push_back(programBytes);
    for (const QString &a : arguments) argBytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    argv.reserve(argBytes.size() + 1);
    for (QByteArray &a : argBytes) argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(workingDir);
    const bool searchPath = !program.contains(QLatin1Char('/'));
    // Our environment with the variables given replaced or added.
    std::vector<QByteArray> envBytes;
    for (const QString &variable : setVariables) envBytes.push_back(variable.toLocal8Bit());
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        if (std::none_of(envBytes.cbegin(), envBytes.cbegin() + setVariables.size(),
                         [&name](const QByteArray &set) { return set.startsWith(name); }))
            envBytes.emplace_back(*e);
    }
    std::vector<char *> envp;
    envp.reserve(envBytes.size() + 1);
    for (QByteArray &e : envBytes) envp.push_back(e.data());
    envp.push_back(nullptr);

    // The grandchild reports a failed chdir or exec through this pipe; it closes on a good exec.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errnoText(errno);

    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return errnoText(error);
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        int error = 0;
        if (!dir.isEmpty() && ::chdir(dir.constData()) != 0) error = errno;
        if (error == 0) {
            if (searchPath) ::execvpe(argv[0], argv.data(), envp.data());
            else ::execve(argv[0], argv.data(), envp.data());
            error = errno;
        }
        [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == sizeof error && error != 0) return errnoText(error);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return errnoText(EAGAIN);
    return Result::success();
}

namespace {

// An XDG base folder list: the user's own first, then the system's.
QStringList xdgDirs(const char *homeVariable, const char *belowHome, const char *dirsVariable, const char *dirsDefault)
{
    QStringList dirs;
    const QString home = qEnvironmentVariable(homeVariable);
    if (QFileInfo(home).isAbsolute()) dirs << home;
    else if (const QString userHome = qEnvironmentVariable("HOME"); !userHome.isEmpty())
        dirs << userHome + QLatin1Char('/') + QLatin1String(belowHome);
    QString system = qEnvironmentVariable(dirsVariable);
    if (system.isEmpty()) system = QLatin1String(dirsDefault);
    for (const QString &dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QFileInfo(dir).isAbsolute()) dirs << dir;
    }
    return dirs;
}

// The values of key in [section] of a desktop-entry style file; empty when it has none.
QString entryValue(const QString &path, const QString &section, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    bool inSection = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line == QLatin1Char('[') + section + QLatin1Char(']');
        } else if (inSection && line.section(QLatin1Char('='), 0, 0).trimmed() == key) {
            return line.section(QLatin1Char('='), 1).trimmed();
        }
    }
    return {};
}

// The desktop entry chosen to open a file of mimeType: the first usable one the mimeapps.list files
// name, the user's before the system's.
QString defaultApplication(const QString &mimeType)
{
    const QStringList config = xdgDirs("XDG_CONFIG_HOME", ".config", "XDG_CONFIG_DIRS", "/etc/xdg");
    const QStringList data = xdgDirs("XDG_DATA_HOME", ".local/share", "XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    QStringList lists;
    for (const QString &dir : config) lists << dir + QStringLiteral("/mimeapps.list");
    for (const QString &dir : data) lists << dir + QStringLiteral("/applications/mimeapps.list");
    for (const QString &list : lists) {
        const QString ids = entryValue(list, QStringLiteral("Default Applications"), mimeType);
        for (const QString &id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            for (const QString &dir : data) {
                QString entry = dir + QStringLiteral("/applications/") + id;
                if (QFileInfo(entry).isFile()) return entry;
            }
        }
    }
    return {};
}

// A desktop entry's command for file: its Exec line split into words (no shell), the file in place of
// its field code (appended when it has none), the codes that mean nothing here dropped. Empty when
// the entry cannot run as such (no Exec, or a terminal program).
QStringList commandFor(const QString &entry, const QString &file)
{
    const QString exec = entryValue(entry, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    if (exec.isEmpty()
        || entryValue(entry, QStringLiteral("Desktop Entry"), QStringLiteral("Terminal")) == QLatin1String("true"))
        return {};
    QStringList command;
    bool placed = false;
    for (QString word : splitShellWords(exec)) {
        static const QStringList fileCodes{QStringLiteral("%f"), QStringLiteral("%F"), QStringLiteral("%u"),
                                           QStringLiteral("%U")};
        if (fileCodes.contains(word)) {
            if (!placed) command << file;
            placed = true;
            continue;
        }
        if (word.size() == 2 && word.startsWith(QLatin1Char('%')) && word != QLatin1String("%%")) continue;
        command << word.replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    if (!placed) command << file;
    return command.size() > 1 ? command : QStringList();
}

} // namespace

Result shellOpen(const QString &file, const QString &parameters, const QString &workingDir)
{
    struct stat st;
    const QByteArray path = QFile::encodeName(file);
    if (::stat(path.constData(), &st) != 0) return errnoText(errno);
    if (S_ISREG(st.st_mode) && ::access(path.constData(), X_OK) == 0) {
        // Absolute, so that changing into the working directory cannot change what runs.
        return startDetached(QFileInfo(file).absoluteFilePath(), splitShellWords(parameters), workingDir);
    }
    const QString absolute = QFileInfo(file).absoluteFilePath();
    // The desktop's opener takes one file: a document with parameters goes to its type's application,
    // started from its desktop entry with the file and then the parameters.
    if (!parameters.trimmed().isEmpty()) {
        const QString entry = defaultApplication(QMimeDatabase().mimeTypeForFile(absolute).name());
        if (const QStringList command = entry.isEmpty() ? QStringList() : commandFor(entry, absolute);
            !command.isEmpty())
            return startDetached(command.constFirst(), command.mid(1) + splitShellWords(parameters), workingDir);
    }
    return startDetached(QStringLiteral("xdg-open"), {absolute}, workingDir);
}

Result openWebPage(const QString &url)
{
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return Result::failure(QStringLiteral("not a web address: ") + url);
    return startDetached(QStringLiteral("xdg-open"), {url}, QString());
}

} // namespace platform
