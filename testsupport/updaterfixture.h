#pragma once

#include "UUpdateManager.h"
#include "testfiles.h"
#include "testhome.h"

#include <QDir>
#include <QFile>

using namespace fetchwick;

// A folder that plays the updater's program directory, with XDG folders of its own.
struct UpdaterPlace
{
    explicit UpdaterPlace(TestHome &home, const QString &exeName = QStringLiteral("fetchwick"))
    {
        base = home.freshXdg();
        exeDir = base + QStringLiteral("/bin");
        QDir().mkpath(exeDir);
        exePath = exeDir + QLatin1Char('/') + exeName;
    }
    // A manager's or window's services as if they ran from exePath; no window ends the test's program.
    UpdaterServices services() const
    {
        UpdaterServices s;
        s.executablePath = exePath;
        return s;
    }
    QString dataDir() const { return base + QStringLiteral("/.local/share"); }
    QString configDir() const { return base + QStringLiteral("/.config"); }

    // update.log as lines without their CR LF.
    QStringList log(const QString &appFolder = QStringLiteral("fetchwick")) const
    {
        const QString text = QString::fromUtf8(
            testfiles::read(dataDir() + QLatin1Char('/') + appFolder + QStringLiteral("/update.log")));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

    // Why updates were refused, as logged: the user's box gives only a sentence.
    QString refusals() const
    {
        QStringList refused;
        for (const QString &line : log()) {
            if (line.startsWith(QLatin1String("[Manager] Refused: "))) refused << line;
        }
        return refused.join(QLatin1Char('\n'));
    }

    QString base, exeDir, exePath;
};

// The skeleton fetchwick writes for a program name.
inline QByteArray skeletonFor(const QByteArray &programName)
{
    return "{\r\n  \"program_name\" : \"" + programName
           + "\",\r\n  \"language\" : \"en\",\r\n  \"full_version\" : \"0.0.0.0\",\r\n  \"taskkill\" : \"\",\r\n"
             "  \"file_name\" : \"\",\r\n  \"download_link\" : \"\",\r\n  \"channels\" : [\r\n  ]\r\n}\r\n";
}
