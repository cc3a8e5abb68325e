#include "autostart.h"

#include "atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {

QString entryPath(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
           + name + QStringLiteral(".desktop");
}

// The program as one word of an Exec line: quoted, with the characters quoting reserves escaped,
// then every backslash doubled for the entry's own string escapes and "%" kept from field codes.
QString execWord(const QString &program)
{
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

bool startsWithSession(const QString &name) { return QFile::exists(entryPath(name)); }

Result setStartWithSession(const QString &name, bool on, const QString &program, const QString &arguments)
{
    const QString path = entryPath(name);
    if (!on) {
        if (QFile::exists(path) && !QFile::remove(path))
            return Result::failure(QStringLiteral("cannot remove ") + path);
        return Result::success();
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Result::failure(QStringLiteral("cannot create ") + QFileInfo(path).absolutePath());
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name + QStringLiteral("\nExec=")
                          + execWord(program) + QLatin1Char(' ') + arguments
                          + QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    return writeFileAtomically(path, entry.toUtf8());
}

} // namespace platform
