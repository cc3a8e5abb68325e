#include "updatelog.h"

#include <QFile>
#include <QRegularExpression>

namespace updatelog {
namespace {
QString &path()
{
    static QString p;
    return p;
}
} // namespace

void setFile(const QString &p) { path() = p; }
QString file() { return path(); }

void LogLine(const QString &text)
{
    if (path().isEmpty()) return;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n\r|\r|\n"));
    QString line = text;
    line.replace(lineBreak, QStringLiteral("\r\n"));
    // Opened and closed for every line, so others may read or write the file in between.
    QFile log(path());
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    log.write(line.toUtf8() + "\r\n");
}

} // namespace updatelog
