// A remote configuration as a server may send it: processing it never crashes, and an installer
// name it gives never leads out of the run's own folder.
#include "fuzzplace.h"

namespace {

TUpdateManager &managerWithOneChannel(FuzzPlace &place)
{
    static const QByteArray local = QByteArrayLiteral("{\"full_version\": \"1.0.0.0\", \"channels\": [{\"name\": "
                                                      "\"main\", \"cfg_file\": \"http://127.0.0.1:1/c\"}]}");
    FuzzPlace::write(place.configPath(), reinterpret_cast<const uint8_t *>(local.constData()), size_t(local.size()));
    static TUpdateManager manager(place.services(true));
    return manager;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzPlace place;
    // Made once, with its run folder; each input starts from the local configuration again.
    static TUpdateManager &manager = managerWithOneChannel(place);
    manager.LoadLocalConfig();
    manager.ParseLocalConfig();
    manager.ChannelIndex = 0;
    if (manager.Channels.empty()) std::abort();
    const QString remote = manager.GetRemoteConfigPath(0);
    FuzzPlace::write(remote, data, size);
    manager.ProcessRemoteConfig(remote);
    if (!directlyInRunFolder(manager, manager.GetInstallerPath())) std::abort();
    QFile::remove(remote);
    return 0;
}
