// A remote configuration as a server may send it: processing it never crashes, and an installer
// name it gives never leads out of the run's own folder.
#include "fuzzplace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzPlace place;
    place.reset();
    static const QByteArray local = QByteArrayLiteral("{\"full_version\": \"1.0.0.0\", \"channels\": [{\"name\": "
                                                      "\"main\", \"cfg_file\": \"http://127.0.0.1:1/c\"}]}");
    FuzzPlace::write(place.configPath(), reinterpret_cast<const uint8_t *>(local.constData()), size_t(local.size()));
    TUpdateManager manager;
    manager.ParseLocalConfig();
    if (manager.Channels.empty()) return 0;
    const QString remote = place.dir.filePath(QStringLiteral("remote_config_0.json"));
    FuzzPlace::write(remote, data, size);
    manager.ProcessRemoteConfig(remote);
    if (!directlyInRunFolder(manager, manager.GetInstallerPath())) std::abort();
    manager.EndRun();
    return 0;
}
