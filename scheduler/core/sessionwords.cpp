/*
 * Builds the sentences shown about a session request: the action's name, the message for a
 * refusal, and the list of programs holding it back. The refusal message looks up the action's
 * name by the same exit flags and picks its reason from the kind of refusal.
 */
#include "sessionwords.h"

#include "actions.h"
#include "inputfields.h"
#include "texts.h"

#include <QStringList>

namespace quorvane {

using namespace jobrules;
using texts::text;

namespace {
constexpr int kShownLocks = 5;
constexpr int kLockTextChars = 120;

QString cutShort(const QString &words)
{
    // The ellipsis counts towards the limit: 121 characters become 119 and the ellipsis, 120 in
    // all.
    return words.size() <= kLockTextChars ? words : words.left(kLockTextChars - 1) + QChar(0x2026);
}
} // namespace

QString actionNameFor(quint32 exitFlags)
{
    for (const ActionRow &row : kActions) {
        if (row.kind == ActionKind::System && row.exitFlags == exitFlags) return text(row.textId);
    }
    // Flags that no system action carries give an empty name, so callers must cope with one.
    return {};
}

QString refusedActionMessage(quint32 exitFlags, QString why)
{
    // Joined into one line before it is classified and shown; why is taken by value, so the
    // caller's text stays as it was.
    why.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const char *sentence = nullptr;
    switch (platform::refusalKind(why)) {
    case platform::Refusal::NotAuthorised: sentence = "unit1.snotallowedwithoutauthorisation"; break;
    case platform::Refusal::NotSupported: sentence = "unit1.snotsupportedhere"; break;
    case platform::Refusal::HeldBack: sentence = "unit1.sheldbackbyaprogram"; break;
    // With no sentence of our own, the system's words become the reason itself and are not
    // repeated as a detail.
    case platform::Refusal::Other: break;
    }
    const QString refused =
        fillTemplate(text("unit1.sactionrefused"), actionNameFor(exitFlags), sentence ? text(sentence) : why);
    return texts::errorMessage("unit1.serrorexitwin",
                               sentence ? refused + QStringLiteral("\n(") + why + QLatin1Char(')') : refused);
}

QString locksText(const QList<platform::Inhibitor> &blocking, const QString &separator, LockWords words)
{
    QStringList shown;
    // Seven locks give five entries and a last one counting the other 2. Each entry is cut as a
    // whole, so a long reason can push the mode out of sight.
    for (qsizetype i = 0; i < blocking.size() && i < kShownLocks; ++i) {
        const platform::Inhibitor &lock = blocking.at(i);
        shown << cutShort(words == LockWords::Who ? lock.who
                                                  : lock.who + QStringLiteral(": ") + lock.why + QStringLiteral(" (")
                                                        + lock.mode + QLatin1Char(')'));
    }
    if (blocking.size() > kShownLocks)
        shown << fillTemplate(text("unit1.sandmore"), QString::number(blocking.size() - kShownLocks), QString());
    return shown.join(separator);
}

} // namespace quorvane
