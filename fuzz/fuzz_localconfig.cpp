// The local configuration: any file is loaded and its channels parsed without a crash.
#include "fuzzplace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzPlace place;
    // Made once: what is fuzzed here is the reading, which every call does afresh.
    static TUpdateManager manager(place.services(true));
    FuzzPlace::write(manager.GetConfigFilePath(), data, size);
    manager.LoadLocalConfig();
    manager.ParseLocalConfig();
    for (const auto &channel : manager.Channels)
        if (channel->CfgFile.isEmpty()) std::abort();
    return 0;
}
