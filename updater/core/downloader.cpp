#include "downloader.h"

#include "textrules.h"
#include "updatelog.h"

#include <QProcess>

TDownloader::TDownloader() = default;

TDownloader::~TDownloader() { Stop(); }

bool TDownloader::isFetchableUrl(const QString &url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

void TDownloader::Download(const QString &url, const QString &outputFile, qint64 maxBytes)
{
    Stop();
    discardProcess();
    Success = false;
    LastError.clear();
    Output.clear();
    OutputFile = outputFile;
    URL = url;

    if (!isFetchableUrl(url)) {
        LastError = QStringLiteral("refused to fetch %1: only http:// and https:// addresses are fetched").arg(url);
        complete();
        return;
    }

    Process = std::make_unique<QProcess>();
    Process->setProcessChannelMode(QProcess::MergedChannels);
    Process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(Process.get(), &QProcess::readyRead, Process.get(), [this] { readOutput(); });
    QObject::connect(Process.get(), &QProcess::finished, Process.get(), [this] { finished(); });
    // Redirects may not leave http(s) either.
    QStringList arguments = {QStringLiteral("-f"),
                             QStringLiteral("-L"),
                             QStringLiteral("--max-time"),
                             QStringLiteral("60"),
                             QStringLiteral("--proto"),
                             QStringLiteral("=http,https"),
                             QStringLiteral("--proto-redir"),
                             QStringLiteral("=http,https")};
    if (maxBytes > 0) arguments << QStringLiteral("--max-filesize") << QString::number(maxBytes);
    arguments << url << QStringLiteral("--output") << outputFile;
    Process->start(QStringLiteral("curl"), arguments);
    if (!Process->waitForStarted()) {
        LastError = Process->errorString();
        discardProcess();
        complete();
    }
}

void TDownloader::Stop()
{
    if (!IsBusy()) return;
    // A stopped transfer is never reported.
    Process->disconnect();
    Process->kill();
    Process->waitForFinished(5000);
}

// Download may run inside the old process's own end notice: it goes once that has returned.
void TDownloader::discardProcess()
{
    if (!Process) return;
    Process->disconnect();
    Process.release()->deleteLater();
}

bool TDownloader::IsBusy() const { return Process && Process->state() != QProcess::NotRunning; }

void TDownloader::readOutput()
{
    if (!Process) return;
    const qint64 waiting = Process->bytesAvailable();
    if (waiting <= 0) return;
    const QByteArray chunk = Process->read(waiting);
    if (chunk.isEmpty()) return;
    Output += QString::fromLocal8Bit(chunk);
    updatelog::LogLine(QStringLiteral("[Downloader] ") + QString::fromLocal8Bit(chunk));
}

void TDownloader::finished()
{
    if (!Process) {
        Success = false;
        LastError = QStringLiteral("Process reference lost");
    } else {
        readOutput();
        const int code = Process->exitStatus() == QProcess::NormalExit ? Process->exitCode() : -1;
        Success = code == 0;
        if (!Success) {
            LastError = QStringLiteral("curl exit code %1 for URL %2. Output: %3")
                            .arg(QString::number(code), URL, textrules::trimmed(Output));
        }
    }
    complete();
}

void TDownloader::complete()
{
    if (OnComplete) OnComplete(this, Success, OutputFile, LastError);
}
