#include "shellopen.h"
#include "shellwords.h"

#include <QFileInfo>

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

Result shellOpen(const QString &file, const QString &parameters, const QString &workingDir)
{
    struct stat st;
    const QByteArray path = QFile::encodeName(file);
    if (::stat(path.constData(), &st) != 0) return errnoText(errno);
    if (S_ISREG(st.st_mode) && ::access(path.constData(), X_OK) == 0) {
        // Absolute, so that changing into the working directory cannot change what runs.
        return startDetached(QFileInfo(file).absoluteFilePath(), splitShellWords(parameters), workingDir);
    }
    // The desktop's opener takes one file; a document's parameters have no place to go.
    return startDetached(QStringLiteral("xdg-open"), {QFileInfo(file).absoluteFilePath()}, workingDir);
}

Result openWebPage(const QString &url)
{
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return Result::failure(QStringLiteral("not a web address: ") + url);
    return startDetached(QStringLiteral("xdg-open"), {url}, QString());
}

} // namespace platform
