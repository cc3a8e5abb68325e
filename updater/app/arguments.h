#pragma once

#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <optional>

namespace fetchwick {

// What the command line asks: ended, the exit code of an answer given; ignored, what was not
// understood (the program runs all the same and says so in its log).
struct CommandLineAnswer
{
    std::optional<int> ended;
    QStringList ignored;
};

// fetchwick's only command line: --help and --version answer on standard output and end with 0.
// Anything else is ignored, as by a program that reads no arguments (an installer's /S included).
// Parsed before any window system is touched.
inline CommandLineAnswer handleCommandLine(int argc, char *argv[], const QString &description, const QString &version)
{
    if (argc <= 1) return {};
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption showVersion({QStringLiteral("v"), QStringLiteral("version")},
                                         QStringLiteral("Show the version and end."));
    parser.addOption(help);
    parser.addOption(showVersion);
    (void)parser.parse(arguments);
    const QString program = QFileInfo(arguments.constFirst()).fileName();
    if (parser.isSet(help)) {
        std::fputs(parser.helpText().replace(QLatin1String("<executable_name>"), program).toLocal8Bit().constData(),
                   stdout);
        return {0, {}};
    }
    if (parser.isSet(showVersion)) {
        std::printf("%s %s\n", program.toLocal8Bit().constData(), version.toLocal8Bit().constData());
        return {0, {}};
    }
    return {std::nullopt, arguments.mid(1)};
}

} // namespace fetchwick
