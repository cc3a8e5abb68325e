// The bootstrap file beside the updater: any content settles a program name and a folder.
#include "fuzzplace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzPlace place;
    place.reset();
    FuzzPlace::write(place.exeDir + QStringLiteral("/fetchwick_bootstrap.json"), data, size);
    TUpdateManager manager(place.services());
    if (manager.ProgramName.isEmpty() || manager.ConfigDir.isEmpty()) std::abort();
    return 0;
}
