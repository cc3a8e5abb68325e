// settings.xml: whatever the file holds, reading never crashes, and a document the program writes
// (also with a value taken from the input) always reads back.
#include "settingsfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace settingsfile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.xml"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto put = [&path](const QByteArray &content) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    };
    put(bytes);

    SettingsDocument doc;
    if (doc.read(path) != SettingsDocument::ReadStatus::Ok) doc = SettingsDocument::created();
    (void)doc.firstLanguage();
    const QString text = QString::fromUtf8(bytes.left(256));
    doc.setValue(File, text);
    doc.setValue(Language, text);
    if (!put(doc.toXml())) return 0;
    SettingsDocument back;
    if (back.read(path) != SettingsDocument::ReadStatus::Ok) std::abort();
    for (int p = 0; p < ChildCount; ++p)
        if (!back.has(p)) std::abort();
    return 0;
}
