// A remote configuration as a server may send it: processing it never crashes, and an installer
// name it gives never leads out of the run's own folder.
#include "fuzzplace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzPlace place;
    place.reset();
    FuzzPlace::write(place.configPath(),
                     reinterpret_cast<const uint8_t *>("{\"full_version\": \"1.0.0.0\", \"channels\": "
                                                       "[{\"name\": \"main\", \"cfg_file\": \"http://127.0.0.1:1/c\"}]}"),
                     104);
    TUpdateManager manager;
    manager.ParseLocalConfig();
    if (manager.Channels.empty()) return 0;
    const QString remote = place.dir.filePath(QStringLiteral("remote_config_0.json"));
    FuzzPlace::write(remote, data, size);
    manager.ProcessRemoteConfig(remote);
    const QString installer = manager.GetInstallerPath();
    if (QFileInfo(installer).absolutePath() != QFileInfo(manager.RunDirectory()).absoluteFilePath()) std::abort();
    return 0;
}
