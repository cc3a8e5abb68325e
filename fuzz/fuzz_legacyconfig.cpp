// The line-based legacy file: whatever it holds, a migration that succeeds writes JSON that loads.
#include "fuzzplace.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzPlace place;
    place.reset();
    FuzzPlace::write(place.exeDir + QStringLiteral("/fetchwick_version.txt"), data, size);
    TUpdateManager manager(place.services());
    QFile written(place.configPath());
    if (written.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(written.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) std::abort();
    }
    return 0;
}
