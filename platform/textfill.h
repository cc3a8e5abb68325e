#pragma once

#include <QString>
#include <initializer_list>
#include <utility>

namespace platform {

// Fills every placeholder of a text in one pass, so a value that itself holds a placeholder ("%1",
// "%s") appears as it is instead of being filled again by a later step.
inline QString fillPlaceholders(const QString &text, std::initializer_list<std::pair<QLatin1String, QString>> values)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        bool filled = false;
        for (const auto &[placeholder, value] : values) {
            if (QStringView(text).sliced(i).startsWith(placeholder)) {
                out += value;
                i += placeholder.size();
                filled = true;
                break;
            }
        }
        if (!filled) out += text.at(i++);
    }
    return out;
}

} // namespace platform
