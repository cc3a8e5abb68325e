/*
 * Takes the working folder from a file text and answers session questions by searching kActions,
 * so a changed row needs no change here.
 */
#include "actions.h"

namespace quorvane {

namespace jobrules {

// Searches from the end: with "/" as delimiter, "/opt/a/run" gives "/opt/a/", while "run" gives an
// empty text.
QString workingFolderOf(const QString &file, QStringView delimiters)
{
    QString path = file;
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (delimiters.contains(path.at(i))) return path.left(i + 1);
    }
    return {};
}

std::optional<SessionRequest> sessionRequestFor(quint32 exitFlags)
{
    // "Only if hung" is how a normal request is made, not another action.
    const quint32 asked = exitFlags & ~quint32(EWX_FORCEIFHUNG);
    for (const ActionRow &row : kActions) {
        // The kind must be checked first: "run a program" and log off both come down to flags 0,
        // and only a system row has a session to dereference.
        if (row.kind != ActionKind::System || (row.exitFlags & ~quint32(EWX_FORCEIFHUNG)) != asked) continue;
        return SessionRequest{*row.session, (exitFlags & EWX_FORCE) != 0, *row.session != SessionAction::Lock};
    }
    return std::nullopt;
}

QList<platform::SessionAction> sessionActionsInUse()
{
    QList<platform::SessionAction> actions;
    for (const ActionRow &row : kActions) {
        if (row.session && !actions.contains(*row.session)) actions << *row.session;
    }
    return actions;
}

} // namespace jobrules

} // namespace quorvane
