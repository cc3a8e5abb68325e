#pragma once

#include <QHash>
#include <QString>
#include <span>

namespace translation {

struct Entry
{
    const char *id;
    const char *english;
};

// A program's translatable texts by identifier ("unit1.sready") with their English defaults, and the
// translations of its active catalogue.
class TextTable
{
public:
    explicit TextTable(std::span<const Entry> entries) : m_entries(entries) {}

    std::span<const Entry> entries() const { return m_entries; }
    // The text in the active language; the English default where the catalogue has none.
    QString text(const char *id) const;
    QString english(const char *id) const;
    // An empty map restores English.
    void setTranslations(QHash<QString, QString> translations) { m_translations = std::move(translations); }
    bool translated() const { return !m_translations.isEmpty(); }

private:
    std::span<const Entry> m_entries;
    QHash<QString, QString> m_translations;
};

} // namespace translation
