// settings.xml: whatever the file holds, reading never crashes, and every value of a document the
// program writes (the file's own, and one taken from the input) reads back unchanged.
#include "settingsfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace quorvane;

using namespace settingsfile;

namespace {

// A text of XML white space alone is no text node once parsed: it reads back empty.
QString asReadBack(const QString &value)
{
    for (const QChar c : value)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') return value;
    return {};
}

} // namespace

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
    // The inputs' write reaches the newest position, so every position exists from here on.
    doc.setValue(ChildCount - 1, text);
    // What the program holds is what the next start must read: whatever encoding the input declared.
    QStringList held;
    for (int p = 0; p < ChildCount; ++p) held << asReadBack(doc.value(p));
    if (!put(doc.toXml())) return 0;
    SettingsDocument back;
    if (back.read(path) != SettingsDocument::ReadStatus::Ok) std::abort();
    for (int p = 0; p < ChildCount; ++p)
        if (!back.has(p) || back.value(p) != held.at(p)) std::abort();
    return 0;
}
