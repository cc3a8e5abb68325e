/*
 * Keeps one value per name under the current user's Run key, holding the command line Windows runs
 * at sign-in; both functions open the key afresh.
 */
#include "autostart.h"

#include <QDir>
#include <QSettings>

namespace platform {

namespace {
QSettings runKey()
{
    return QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                     QSettings::NativeFormat);
}
} // namespace

bool startsWithSession(const QString &name) { return runKey().contains(name); }

Result setStartWithSession(const QString &name, bool on, const QString &program, const QString &arguments)
{
    QSettings key = runKey();
    if (on)
        key.setValue(name,
                     QString(QLatin1Char('"') + QDir::toNativeSeparators(program) + QStringLiteral("\" ") + arguments));
    else key.remove(name);
    // setValue and remove only change QSettings' pending state; sync writes it out, so status is
    // meaningful only afterwards.
    key.sync();
    if (key.status() != QSettings::NoError) return Result::failure(QStringLiteral("the Run key cannot be written"));
    return Result::success();
}

} // namespace platform
