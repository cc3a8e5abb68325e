// Shell words and the installer's path: any parameter text splits without a crash, and any remote
// file name gives a path directly inside the run's folder.
#include "fuzzplace.h"
#include "shellwords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzPlace place;
    static TUpdateManager manager(place.services());
    const QString text = QString::fromUtf8(bytesOf(data, size));
    (void)platform::splitShellWords(text);
    manager.FileName = text;
    const QString installer = manager.GetInstallerPath();
    const QFileInfo info(installer);
    if (!directlyInRunFolder(manager, installer)) std::abort();
    if (info.fileName() == QLatin1String(".") || info.fileName() == QLatin1String("..") || info.fileName().isEmpty())
        std::abort();
    return 0;
}
