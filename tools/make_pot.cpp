// Writes a program's translation template from its text table, so the two cannot drift apart.
#include "texts.h"
#include "updatertexts.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdio>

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
    const QByteArray program = argc == 3 ? QByteArray(argv[1]) : QByteArray();
    if (program != "quorvane" && program != "fetchwick") {
        std::fprintf(stderr, "usage: make_pot quorvane|fetchwick OUTPUT.pot\n");
        return 2;
    }
    const auto table = program == "quorvane" ? quorvane::texts::table() : fetchwick::texts::table();
    // One entry per English text; a text used in several places lists all of their identifiers.
    QList<std::pair<QByteArray, QStringList>> entries;
    for (const translation::Entry &e : table) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto &p) { return p.first == e.english; });
        if (it == entries.end()) entries.append({QByteArray(e.english), {QString::fromLatin1(e.id)}});
        else it->second << QString::fromLatin1(e.id);
    }
    QByteArray pot = "# Translation template of " + program
                     + ". Generated from the text table; do not edit.\n"
                       "msgid \"\"\n"
                       "msgstr \"\"\n"
                       "\"Project-Id-Version: "
                     + program
                     + "\\n\"\n"
                       "\"MIME-Version: 1.0\\n\"\n"
                       "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                       "\"Content-Transfer-Encoding: 8bit\\n\"\n";
    for (const auto &[english, ids] : entries) {
        pot += "\n#: " + ids.join(QLatin1Char(' ')).toLatin1() + "\nmsgid " + poString(english) + "\nmsgstr \"\"\n";
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(pot) != pot.size()) {
        std::fprintf(stderr, "make_pot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
