// The catalogue reader of our own, for where libgettextpo is not to be had (the Windows build): the
// same result for the catalogues gettext's own tools accept, and nothing for a file they would refuse.
#include "pofile.h"

#include <QFile>

namespace translation {
namespace {

// The text of a quoted PO string, escapes resolved; nothing when it is not one.
std::optional<QByteArray> unquote(QByteArray line)
{
    line = line.trimmed();
    if (line.size() < 2 || !line.startsWith('"') || !line.endsWith('"')) return std::nullopt;
    QByteArray out;
    // Walks only what stands between the outer quotes. A bare quote, an unknown escape or a
    // backslash with nothing after it refuses the string: in "a\" the size is 4, the backslash is
    // at 2, and the step to 3 reaches the closing quote.
    for (qsizetype i = 1; i < line.size() - 1; ++i) {
        char c = line.at(i);
        if (c == '"') return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= line.size() - 1) return std::nullopt;
        switch (line.at(i)) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

} // namespace

std::optional<QHash<QString, QString>> readPoPlain(const QString &path)
{
    if (!fitsCatalogueLimits(path)) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QHash<QString, QString> translations;
    QList<QByteArray> references;
    // current points at whichever of msgid and msgstr a line that is only a quoted string
    // continues.
    QByteArray msgid, msgstr, *current = nullptr;
    bool fuzzy = false, seenMsgid = false, seenMsgstr = false;
    // Closes the entry: stores its text under each reference if it is complete, translated and not
    // fuzzy, then resets the state in any case, so that no mark or reference leaks into the next
    // one. The header falls out through its empty msgid.
    const auto finish = [&] {
        if (seenMsgid && seenMsgstr && !fuzzy && !msgid.isEmpty() && !msgstr.isEmpty()) {
            for (const QByteArray &reference : references)
                translations.insert(QString::fromUtf8(reference), QString::fromUtf8(msgstr));
        }
        references.clear();
        msgid.clear();
        msgstr.clear();
        current = nullptr;
        fuzzy = seenMsgid = seenMsgstr = false;
    };
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith('#')) {
            // Comments stand before the msgid they belong to, so one after a msgstr already opens
            // the next entry. The old one must be stored before new references or a fuzzy mark are
            // collected.
            if (seenMsgstr) finish();
            // "#: A B" adds the two references A and B.
            if (line.startsWith("#:")) references += line.mid(2).simplified().split(' ');
            else if (line.startsWith("#,") && line.contains("fuzzy")) fuzzy = true;
            continue; // other comments, and obsolete entries ("#~")
        }
        if (line.startsWith('"')) {
            const auto text = unquote(line);
            if (!text || !current) return std::nullopt;
            *current += *text;
            continue;
        }
        const qsizetype space = line.indexOf(' ');
        const QByteArray keyword = line.left(space);
        const auto text = unquote(line.mid(space + 1));
        if (space < 0 || !text) return std::nullopt;
        if (keyword == "msgctxt" || keyword == "msgid") {
            // A new entry may follow without a comment between; blank lines close nothing, so the
            // keyword has to.
            if (seenMsgstr) finish();
            if (keyword == "msgid") {
                // A second msgid before any msgstr means a broken entry, and the whole file is
                // refused.
                if (seenMsgid) return std::nullopt;
                seenMsgid = true;
                msgid = *text;
                current = &msgid;
            } else {
                current = nullptr;
            }
            // NOLINTNEXTLINE(bugprone-branch-clone): each keyword its own case, in the file's order
        } else if (keyword == "msgid_plural") {
            current = nullptr;
        } else if (keyword == "msgstr" || keyword == "msgstr[0]") {
            if (!seenMsgid) return std::nullopt;
            seenMsgstr = true;
            msgstr = *text;
            current = &msgstr;
        } else if (keyword.startsWith("msgstr[")) {
            // Of the plural forms only msgstr[0] is kept; the others must still be properly
            // quoted.
            current = nullptr;
        } else {
            return std::nullopt;
        }
    }
    // Nothing follows the last entry to close it, so it is stored here.
    finish();
    return translations;
}

#ifndef QUORVANE_HAVE_GETTEXTPO
std::optional<QHash<QString, QString>> readPo(const QString &path) { return readPoPlain(path); }
#endif

} // namespace translation
