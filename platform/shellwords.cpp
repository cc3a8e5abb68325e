/*
 * Splits a text into words in one pass, character by character, with the open quote as the state
 * that decides what a character means. Words collect in a buffer that a blank outside quotes, or
 * the end of the text, moves to the result.
 */
#include "shellwords.h"

namespace platform {

QStringList splitShellWords(const QString &text)
{
    QStringList words;
    QString word;
    // Kept apart from word being empty, so that a quoted empty argument counts: a "" b gives three
    // words.
    bool inWord = false;
    enum { Plain, Single, Double } quote = Plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (quote) {
        case Single:
            if (c == QLatin1Char('\'')) quote = Plain;
            else word += c;
            break;
        case Double:
            if (c == QLatin1Char('"')) {
                quote = Plain;
            } else if (c == QLatin1Char('\\') && i + 1 < text.size()
                       && (text.at(i + 1) == QLatin1Char('"') || text.at(i + 1) == QLatin1Char('\\'))) {
                word += text.at(++i);
            } else {
                word += c;
            }
            break;
        case Plain:
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
                if (inWord) words << word;
                word.clear();
                inWord = false;
            } else if (c == QLatin1Char('\'')) {
                quote = Single;
                inWord = true;
            } else if (c == QLatin1Char('"')) {
                quote = Double;
                inWord = true;
            } else if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                // A backslash that is the last character has nothing to escape and is kept as it
                // is, below.
                word += text.at(++i);
                inWord = true;
            } else {
                word += c;
                inWord = true;
            }
            break;
        }
    }
    // A quote left open is no error: its text up to the end becomes the last word.
    if (inWord) words << word;
    return words;
}

} // namespace platform
