#include "updatelog.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <utility>

namespace fetchwick {

namespace updatelog {
namespace {
QString &path()
{
    static QString p;
    return p;
}
} // namespace

Destination::Destination(const QString &p) : m_previous(std::exchange(path(), p)) {}
Destination::~Destination() { path() = m_previous; }

void LogLine(const QString &text)
{
    if (path().isEmpty()) return;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n\r|\r|\n"));
    QString line = text;
    line.replace(lineBreak, QStringLiteral("\r\n"));
    // No other control reaches the file: an escape sequence would act on a terminal showing the log.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line.at(i).unicode();
        if ((c < 0x20 && c != '\r' && c != '\n' && c != '\t') || (c >= 0x7f && c < 0xa0)) {
            const QString escaped = QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
            line.replace(i, 1, escaped);
            i += escaped.size() - 1;
        }
    }
    // Kept small: past the limit the log moves aside to update.log.1 (the one before goes).
    if (QFileInfo(path()).size() >= kRotateBytes) {
        QFile::remove(path() + QStringLiteral(".1"));
        QFile::rename(path(), path() + QStringLiteral(".1"));
    }
    // Opened and closed for every line, so others may read or write the file in between.
    QFile log(path());
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    log.write(line.toUtf8() + "\r\n");
}

} // namespace updatelog

} // namespace fetchwick
