// Writes the translation template from the text table, so the two cannot drift apart.
#include "texts.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdio>

using namespace quorvane;

static QByteArray poString(const QByteArray &s)
{
    QByteArray out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + '"';
}

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pot OUTPUT.pot\n");
        return 2;
    }
    // One entry per English text; a text used in several places lists all of their identifiers.
    QList<std::pair<QByteArray, QStringList>> entries;
    for (const texts::Entry &e : texts::table()) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto &p) { return p.first == e.english; });
        if (it == entries.end()) entries.append({QByteArray(e.english), {QString::fromLatin1(e.id)}});
        else it->second << QString::fromLatin1(e.id);
    }
    QByteArray pot = "# Translation template of quorvane. Generated from the text table; do not edit.\n"
                     "msgid \"\"\n"
                     "msgstr \"\"\n"
                     "\"Project-Id-Version: quorvane\\n\"\n"
                     "\"MIME-Version: 1.0\\n\"\n"
                     "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                     "\"Content-Transfer-Encoding: 8bit\\n\"\n";
    for (const auto &[english, ids] : entries) {
        pot += "\n#: " + ids.join(QLatin1Char(' ')).toLatin1() + "\nmsgid " + poString(english) + "\nmsgstr \"\"\n";
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(pot) != pot.size()) {
        std::fprintf(stderr, "make_pot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
