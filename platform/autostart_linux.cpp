#include "autostart.h"

#include "atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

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

bool hasControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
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
    // A line break would add a line of the entry's own (a second Exec=); no reader unescapes the rest.
    if (hasControl(program) || hasControl(arguments) || hasControl(name))
        return Result::failure(QStringLiteral("the program's path holds a control character"));
    // GLib looks for the Exec line's first word as written, before it turns "%%" back into "%": a
    // program whose path holds "%" is started through env, whose own path has none. env would take a
    // word with "=" for a variable, so such a path cannot be started this way at all.
    QString exec = execWord(program);
    if (program.contains(QLatin1Char('%'))) {
        if (program.contains(QLatin1Char('=')))
            return Result::failure(QStringLiteral("no autostart entry can start a program whose path holds both "
                                                  "\"%\" and \"=\": ")
                                   + program);
        exec = QStringLiteral("/usr/bin/env ") + exec;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Result::failure(QStringLiteral("cannot create ") + QFileInfo(path).absolutePath());
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name + QStringLiteral("\nExec=")
                          + exec + QLatin1Char(' ') + arguments
                          + QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    return writeFileAtomically(path, entry.toUtf8());
}

} // namespace platform
