// The PO catalogue reader over any file.
#include "pofile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

using namespace translation;

// Each input overwrites the same file in a folder kept for the whole process; the inner block
// closes it, flushing its buffer, before readPo opens the path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quorvane.xx.po"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    (void)readPo(path);
    return 0;
}
