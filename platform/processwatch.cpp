#include "processwatch.h"

#include <QTimer>

#include <algorithm>

namespace platform {

WatchResult ProcessEndWatch::forName(const QString &name)
{
    const auto running = [name] {
        const QList<RunningProgram> programs = userPrograms();
        return std::any_of(programs.cbegin(), programs.cend(),
                           [&name](const RunningProgram &p) { return sameProgramName(p.name, name); });
    };
    if (name.isEmpty() || !running())
        return {Result::failure(QStringLiteral("no program named %1 is running").arg(name)), nullptr};
    std::unique_ptr<ProcessEndWatch> watch(new ProcessEndWatch);
    // A name has no handle to wait on: programs come and go under it.
    auto *check = new QTimer(watch.get());
    check->setInterval(1000);
    QObject::connect(check, &QTimer::timeout, watch.get(), [watch = watch.get(), check, running] {
        if (running()) return;
        check->stop();
        Q_EMIT watch->ended();
    });
    check->start();
    return {Result::success(), std::move(watch)};
}

} // namespace platform
