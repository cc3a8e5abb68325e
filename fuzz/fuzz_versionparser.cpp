// Version texts: parsing never fails, and comparison is an order (antisymmetric, reflexive).
#include "versionparser.h"

#include <cstdint>
#include <cstdlib>

using namespace fetchwick;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Only the first newline splits: "1\n2\n3" gives "1" and "2\n3", and input without a newline
    // leaves the right text empty.
    const qsizetype cut = bytes.indexOf('\n');
    const QString left = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const QString right = QString::fromUtf8(cut < 0 ? QByteArray() : bytes.mid(cut + 1));
    const TVersionParser parser;
    const TVersionInfo a = parser.Parse(left);
    const TVersionInfo b = parser.Parse(right);
    if (parser.Compare(a, a) != 0) std::abort();
    // Magnitudes must match as well as signs: 1 one way and -2 the other would abort.
    if (parser.Compare(a, b) != -parser.Compare(b, a)) std::abort();
    return 0;
}
