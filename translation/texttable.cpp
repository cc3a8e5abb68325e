/*
 * Finds a text by its identifier: first by hash in the active translations, then by a linear
 * search of the English defaults. An identifier in neither is logged and returned itself.
 */
#include "texttable.h"

#include <QDebug>

namespace translation {

QString TextTable::english(const char *id) const
{
    for (const Entry &e : m_entries) {
        if (qstrcmp(e.id, id) == 0) return QString::fromUtf8(e.english);
    }
    qWarning() << "unknown text identifier" << id;
    return QString::fromUtf8(id);
}

QString TextTable::text(const char *id) const
{
    const auto found = m_translations.constFind(QLatin1String(id));
    if (found != m_translations.cend()) return *found;
    return english(id);
}

} // namespace translation
