/*
 * Starts programs and opens files or web addresses on Windows. A program with a ready argument
 * list goes through QProcess, while files and web addresses go to ShellExecuteExW with the "open"
 * verb, so the shell picks what handles them. No state is kept between calls, and a failed start
 * comes back as a Result with the system's text.
 */
#include "shellopen.h"

#include "win32error.h"

#include <QDir>
#include <QProcess>

// windows.h first: the headers below rely on it.
#include <windows.h>

#include <shellapi.h>

namespace platform {

Result startDetached(const QString &program, const QStringList &arguments, const QString &workingDir,
                     const QStringList &setVariables)
{
    // The started program does not depend on this object, which goes when the function returns.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Split at the first '=' only: "A=b=c" sets A to "b=c". An inherited variable of the same name
    // is replaced.
    for (const QString &variable : setVariables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDir);
    if (!process.startDetached()) return Result::failure(process.errorString());
    return Result::success();
}

Result shellOpen(const QString &file, const QString &parameters, const QString &workingDir)
{
    // These strings must outlive the ShellExecuteExW call: info only points into them.
    const std::wstring path = QDir::toNativeSeparators(file).toStdWString();
    const std::wstring args = parameters.toStdWString();
    const std::wstring dir = QDir::toNativeSeparators(workingDir).toStdWString();
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    // Null stands for no parameters; a null folder below means this process's current one.
    info.lpParameters = parameters.isEmpty() ? nullptr : args.c_str();
    info.lpDirectory = workingDir.isEmpty() ? nullptr : dir.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return Result::failure(windowsErrorText(GetLastError()));
    return Result::success();
}

Result openWebPage(const QString &url)
{
    // The shell would as readily open a local file or run a program, so other schemes and plain
    // paths stop here.
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return Result::failure(QStringLiteral("not a web address: ") + url);
    const std::wstring address = url.toStdWString();
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = address.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return Result::failure(windowsErrorText(GetLastError()));
    return Result::success();
}

} // namespace platform
