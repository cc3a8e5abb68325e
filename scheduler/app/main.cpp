#include "appdirs.h"
#include "appicon.h"
#include "armedjob.h"
#include "commandline.h"
#include "config.h"
#include "options.h"
#include "sessionidle.h"
#include "singleinstance.h"
#include "startuptrace.h"
#include "termination.h"
#include "texts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <cstdio>
#include <optional>

using namespace quorvane;

int main(int argc, char *argv[])
{
    startupMark("main");
    // Answered before any window system is touched; a bad line changes nothing.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // A relative --file means the caller's folder, wherever the running instance was started.
    arguments = absoluteFileArguments(arguments, QDir::currentPath());
    const CommandLine line = parseCommandLine(arguments);
    const QByteArray program = QFileInfo(arguments.constFirst()).fileName().toLocal8Bit();
    switch (line.request) {
    case CommandLine::Request::Help:
        std::fputs(commandLineHelp(QString::fromLocal8Bit(program)).toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Request::Version: std::printf("%s %s\n", program.constData(), QUORVANE_VERSION_TEXT); return 0;
    case CommandLine::Request::Invalid:
        std::fprintf(stderr, "%s: %s\n", program.constData(), line.error.toLocal8Bit().constData());
        return 2;
    case CommandLine::Request::Window:
    case CommandLine::Request::Cancel:
    case CommandLine::Request::Status: break;
    }
    // A when-idle job where the session tells no idle time would count only input to quorvane, and
    // could fire while the user works elsewhere. The later start sits in the same session: it asks.
    if (line.job && line.job->mode == jobrules::Mode::Idle) {
        const QCoreApplication console(argc, argv);
        if (platform::createSessionIdle()->source() == platform::IdleSource::Unavailable) {
            std::fprintf(stderr, "%s: --idle: %s\n", program.constData(),
                         texts::text("unit1.snoidlesource").toLocal8Bit().constData());
            return 2;
        }
    }

    // One instance per user: a later start hands its command line over and ends with the answer.
    const platform::PathResult instanceName = platform::instanceServerName(QStringLiteral("quorvane"));
    const auto handOver = [&]() -> std::optional<int> {
        // Sockets want an application object; the window's comes only when this start stays.
        std::optional<QCoreApplication> console;
        if (!QCoreApplication::instance()) console.emplace(argc, argv);
        const std::optional<InstanceAnswer> answer =
            askRunningInstance(instanceName.path, arguments, 5000, qEnvironmentVariable("XDG_ACTIVATION_TOKEN"));
        if (!answer) return std::nullopt;
        // --status and --cancel answer 1 for "nothing armed"; a job's 1 is its refusal.
        const bool told =
            answer->exitCode == 0 || (answer->exitCode == 1 && line.request != CommandLine::Request::Window);
        // A refusal is an error line like every other: the program's name first.
        if (!answer->output.isEmpty() && told) std::fprintf(stdout, "%s\n", answer->output.toLocal8Bit().constData());
        else if (!answer->output.isEmpty())
            std::fprintf(stderr, "%s: %s\n", program.constData(), answer->output.toLocal8Bit().constData());
        return answer->exitCode;
    };
    // Without a socket later starts cannot be answered; a lock still keeps a second copy from starting.
    std::optional<QLockFile> unreachable;
    if (!instanceName.ok()) {
        const QString why =
            QStringLiteral("no folder only this user can enter holds the instance socket (%1)").arg(instanceName.error);
        if (line.request != CommandLine::Request::Window) {
            std::fprintf(stderr, "%s: %s\n", program.constData(), why.toLocal8Bit().constData());
            return 3;
        }
        const QString folder = platform::localAppDataDir() + QStringLiteral("/quorvane");
        QDir().mkpath(folder);
        unreachable.emplace(folder + QStringLiteral("/instance.lock"));
        unreachable->setStaleLockTime(0);
        if (!unreachable->tryLock(0)) {
            std::fprintf(stderr, "%s: %s, and %s\n", program.constData(), why.toLocal8Bit().constData(),
                         unreachable->error() == QLockFile::LockFailedError
                             ? "quorvane is running already: not started a second time"
                             : "no lock keeps a second copy from starting: not started");
            return 1;
        }
    }
    if (const std::optional<int> handed = handOver()) return *handed;
    startupMark("no instance to hand over to");
    if (line.request != CommandLine::Request::Window) {
        std::fputs("quorvane is not running\n", stderr);
        return 3;
    }

    // The title also names the settings directory.
    QApplication::setApplicationName(QStringLiteral("quorvane"));
    QApplication app(argc, argv);
    startupMark("application");
    useAppIconSoon();
    // The program ends through the main window's close, not when the last window hides.
    app.setQuitOnLastWindowClosed(false);
    bool ended = false;
    WindowServices services = WindowServices::system();
    services.endProgram = [&ended] {
        ended = true;
        QCoreApplication::exit(0);
    };
    startupMark("services");
    Options options(std::move(services));
    startupMark("window built");
    InstanceServer instance([&options](const QStringList &later, const QString &activationToken) {
        return options.answerLaterStart(later, activationToken);
    });
    // Another start won the race to be the instance: hand over to it after all.
    if (!unreachable) {
        if (const platform::Result listening = instance.listen(instanceName.path); !listening.ok()) {
            if (const std::optional<int> handed = handOver()) return *handed;
            // Without the socket a second copy could start beside this one unnoticed.
            std::fprintf(stderr, "%s: later starts cannot reach this one (%s): not started\n", program.constData(),
                         listening.error.toLocal8Bit().constData());
            return 1;
        }
    }
    startupMark("instance socket");
    // A stop request (an update, the session's end, kill) closes the window the normal way, so the
    // settings written at close are kept.
    platform::onTerminationRequest(&options, [&options] { options.EndRequested(); });
    if (const int startUpError = options.StartUp(line.hidden, line.job && (line.job->start || line.job->beside));
        startUpError != 0)
        return startUpError;
    startupMark("started up");
    // Ended during start-up already (a stop request then).
    if (ended) return 0;
    // The jobs kept from the last run first; a job given now goes beside them, or takes the place of
    // the one the inputs show. The kept list is written once, with the new job in it, so that a kill in
    // between never loses what was kept.
    options.resumeArmedJob();
    if (line.job) (void)options.applyJobOrder(*line.job, TForm1::RefusalTo::BoxAndStandardError);
    options.applyLaterStarts();
    // A stop request answered while a box of the job's was open: the window is closed already, and the
    // event loop would run on for nobody.
    if (ended) return 0;
    return app.exec();
}
