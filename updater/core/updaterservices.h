#pragma once

#include "result.h"

#include <QString>
#include <functional>

namespace fetchwick {

// What fetchwick takes from its surroundings. main.cpp builds the real ones; tests build theirs.
struct UpdaterServices
{
    // The running executable: its folder holds the bootstrap, the keyring and the shipped files.
    QString executablePath;
    // update.log's path; empty: the usual one in the program's data folder.
    QString logFile;
    // Shows an error and returns once it was seen; empty: the window's own modal box.
    std::function<void(const QString &text)> messageBox;
    // Asks the program to end once the current event has been handled.
    std::function<void()> endApplication;
    // Opens the download page in the browser, where installers cannot be verified.
    std::function<platform::Result(const QString &url)> openWebPage;

    static UpdaterServices system();
};

} // namespace fetchwick
