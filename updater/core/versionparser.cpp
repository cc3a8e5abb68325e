#include "versionparser.h"

#include <QStringList>

namespace fetchwick {

namespace {

bool isBlankOrControl(QChar c) { return c.unicode() <= 32; }

// The whole component must be a signed decimal that fits 32 bits; anything else counts as 0.
qint32 componentValue(const QString &component)
{
    qsizetype start = 0;
    if (component.startsWith(QLatin1Char('+')) || component.startsWith(QLatin1Char('-'))) start = 1;
    // A lone sign or an empty component has no digits.
    if (start >= component.size()) return 0;
    for (qsizetype i = start; i < component.size(); ++i) {
        if (component.at(i) < QLatin1Char('0') || component.at(i) > QLatin1Char('9')) return 0;
    }
    bool ok = false;
    const qint32 value = component.toInt(&ok);
    // Digits alone can still overflow: 2147483648 does not fit and gives 0.
    return ok ? value : 0;
}

} // namespace

TVersionInfo TVersionParser::Parse(const QString &text) const
{
    TVersionInfo result;
    result.Text = text;
    if (text.isEmpty()) return result;

    qsizetype from = 0, to = text.size();
    while (from < to && isBlankOrControl(text.at(from))) ++from;
    while (to > from && isBlankOrControl(text.at(to - 1))) --to;

    // Dots separate; inside a dot-separated piece, blanks separate too; a piece of only blanks is an
    // empty component.
    QStringList components;
    // Empty pieces are kept: "1.2 3..4" yields 1, 2, 3 and an empty component, so the final 4 is
    // dropped and Build is 0.
    const QStringList pieces = text.mid(from, to - from).split(QLatin1Char('.'));
    for (const QString &piece : pieces) {
        QString word;
        bool any = false;
        for (QChar c : piece) {
            if (isBlankOrControl(c)) {
                if (!word.isEmpty()) components << word;
                any = any || !word.isEmpty();
                word.clear();
            } else {
                word += c;
            }
        }
        if (!word.isEmpty()) {
            components << word;
            any = true;
        }
        // Holds the position: "1..3" is 1.0.3, not 1.3.
        if (!any) components << QString();
        if (components.size() >= 4) break;
    }
    qint32 *fields[] = {&result.Major, &result.Minor, &result.Release, &result.Build};
    // One piece can add several words, so the list may exceed four despite the break above.
    for (int i = 0; i < 4 && i < components.size(); ++i) *fields[i] = componentValue(components.at(i));
    return result;
}

int TVersionParser::Compare(const TVersionInfo &a, const TVersionInfo &b) const
{
    const qint32 left[] = {a.Major, a.Minor, a.Release, a.Build};
    const qint32 right[] = {b.Major, b.Minor, b.Release, b.Build};
    for (int i = 0; i < 4; ++i) {
        // The first difference decides: 1.10 is greater than 1.9, as 10 > 9.
        if (left[i] != right[i]) return left[i] > right[i] ? 1 : -1;
    }
    return 0;
}

} // namespace fetchwick
