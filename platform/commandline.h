#pragma once

#include <QCommandLineParser>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <optional>

namespace platform {

// The programs' only command line: --help and --version answer on standard output and end with 0;
// anything else is reported with the usage on standard error and ends with 2. No argument at all
// gives nothing: the program runs. Parsed before any window system is touched.
inline std::optional<int> handleCommandLine(int argc, char *argv[], const QString &description, const QString &version)
{
    if (argc <= 1) return std::nullopt;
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
    const bool parsed = parser.parse(arguments);
    const QString program = QFileInfo(arguments.constFirst()).fileName();
    const QByteArray usage = parser.helpText().replace(QLatin1String("<executable_name>"), program).toLocal8Bit();
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        const QString error = parsed
                                  ? QStringLiteral("Unexpected argument: ") + parser.positionalArguments().constFirst()
                                  : parser.errorText();
        std::fprintf(stderr, "%s\n\n%s", error.toLocal8Bit().constData(), usage.constData());
        return 2;
    }
    if (parser.isSet(help)) std::fputs(usage.constData(), stdout);
    else if (parser.isSet(showVersion))
        std::printf("%s %s\n", program.toLocal8Bit().constData(), version.toLocal8Bit().constData());
    return 0;
}

} // namespace platform
