// The local configuration: any file is loaded and its channels parsed without a crash.
#include "fuzzplace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzPlace place;
    place.reset();
    FuzzPlace::write(place.configPath(), data, size);
    TUpdateManager manager;
    manager.ParseLocalConfig();
    for (const auto &channel : manager.Channels)
        if (channel->CfgFile.isEmpty()) std::abort();
    return 0;
}
