#include "downloader.h"

#include "childprocess.h"
#include "inputtext.h"
#include "sha256.h"
#include "updatelog.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <utility>

namespace fetchwick {

TDownloader::TDownloader() = default;

TDownloader::~TDownloader() { Stop(); }

bool TDownloader::isFetchableUrl(const QString &url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

void TDownloader::Download(const QString &url, const QString &outputFile, qint64 maxBytes, CompleteEvent done,
                           Patience patience)
{
    Stop();
    discardProcess();
    m_done = std::move(done);
    Success = false;
    LastError.clear();
    Output.clear();
    OutputFile = outputFile;
    URL = url;
    m_received = 0;
    m_partialLine.clear();
    m_receivedSha256.clear();
    m_hash = std::make_unique<platform::Sha256>();
    m_maxBytes = maxBytes;
    m_patience = patience;

    if (!isFetchableUrl(url)) {
        LastError = QStringLiteral("refused to fetch %1: only http:// and https:// addresses are fetched")
                        .arg(inputtext::forLog(url));
        complete();
        return;
    }
    // A new file only: whatever already lies under that name is neither followed nor overwritten.
    m_file = std::make_unique<QFile>(outputFile);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        LastError = QStringLiteral("cannot create %1: %2").arg(outputFile, m_file->errorString());
        m_file.reset();
        complete();
        return;
    }

    // Known at once, without waiting for a start to fail.
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        fail(QStringLiteral("curl: not found on the search path"));
        return;
    }
    Process = std::make_unique<QProcess>();
    Process->setStandardInputFile(QProcess::nullDevice());
    platform::endWithThisProgram(*Process);
    QObject::connect(Process.get(), &QProcess::readyReadStandardError, Process.get(), [this] { readOutput(); });
    QObject::connect(Process.get(), &QProcess::readyReadStandardOutput, Process.get(), [this] { readData(); });
    QObject::connect(Process.get(), &QProcess::finished, Process.get(), [this] { finished(); });
    // A curl that cannot start reports no end.
    QObject::connect(Process.get(), &QProcess::errorOccurred, Process.get(), [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) fail(QStringLiteral("curl: ") + Process->errorString());
    });
    // -q first: no curlrc of the user's may add a proxy or other options. The data comes through a
    // pipe and is counted and hashed here, so the cap holds also when the server announces no size
    // (curl's --max-filesize then cannot), and the file need not be read again for its hash.
    // Redirects may not leave http(s) either, and an address is fetched as it stands: "[1-300]" or
    // "{a,b}" in it must not turn one request into many. No progress meter: only curl's messages reach
    // the log, as whole lines.
    QStringList arguments = {QStringLiteral("-q"),
                             QStringLiteral("-f"),
                             QStringLiteral("-L"),
                             QStringLiteral("--globoff"),
                             QStringLiteral("--connect-timeout"),
                             QStringLiteral("30"),
                             QStringLiteral("--proto"),
                             QStringLiteral("=http,https"),
                             QStringLiteral("--proto-redir"),
                             QStringLiteral("=http,https"),
                             QStringLiteral("--no-progress-meter")};
    if (patience == Patience::Minute) arguments << QStringLiteral("--max-time") << QStringLiteral("60");
    else
        arguments << QStringLiteral("--speed-limit") << QString::number(kStallBytesPerSecond)
                  << QStringLiteral("--speed-time") << QString::number(kStallSeconds);
    if (maxBytes > 0) arguments << QStringLiteral("--max-filesize") << QString::number(maxBytes);
    arguments << url;
    Process->start(QStringLiteral("curl"), arguments);
}

void TDownloader::fail(const QString &why)
{
    platform::killAndLetGo(std::move(Process));
    LastError = why;
    Success = false;
    discardFile();
    complete();
}

void TDownloader::Stop()
{
    if (!IsBusy()) return;
    // A stopped transfer is never reported, and leaves no partial file.
    platform::killAndLetGo(std::move(Process));
    discardFile();
}

// A transfer that did not complete leaves nothing behind.
void TDownloader::discardFile()
{
    if (!m_file) return;
    m_file->remove();
    m_file.reset();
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
    const QByteArray chunk = Process->readAllStandardError();
    if (chunk.isEmpty()) return;
    Output += QString::fromLocal8Bit(chunk);
    // The log gets whole lines: a message may arrive in pieces.
    m_partialLine += chunk;
    for (qsizetype end = m_partialLine.indexOf('\n'); end >= 0; end = m_partialLine.indexOf('\n')) {
        logOutputLine(m_partialLine.left(end));
        m_partialLine.remove(0, end + 1);
    }
}

void TDownloader::logOutputLine(const QByteArray &line)
{
    const QString text = inputtext::trimmed(QString::fromLocal8Bit(line));
    if (!text.isEmpty()) updatelog::LogLine(QStringLiteral("[Downloader] ") + inputtext::forLog(text));
}

void TDownloader::readData()
{
    if (!Process || !m_file) return;
    const QByteArray chunk = Process->readAllStandardOutput();
    if (chunk.isEmpty()) return;
    m_received += chunk.size();
    if (m_maxBytes > 0 && m_received > m_maxBytes) {
        fail(QStringLiteral("transfer stopped: %1 sends more than %2 bytes")
                 .arg(inputtext::forLog(URL), QString::number(m_maxBytes)));
        return;
    }
    if (m_file->write(chunk) != chunk.size()) {
        fail(QStringLiteral("cannot write %1: %2").arg(OutputFile, m_file->errorString()));
        return;
    }
    m_hash->addData(chunk);
    if (OnProgress) OnProgress(m_received);
}

void TDownloader::finished()
{
    if (!Process) {
        Success = false;
        LastError = QStringLiteral("Process reference lost");
    } else {
        readOutput();
        logOutputLine(std::exchange(m_partialLine, {}));
        readData();
        if (!Process) return; // the cap ended it and has reported
        const int code = Process->exitStatus() == QProcess::NormalExit ? Process->exitCode() : -1;
        Success = code == 0;
        // curl's 28 is any of its time limits; for a transfer that may take long, its speed limit says
        // that the transfer stalled.
        if (!Success && code == 28 && m_patience == Patience::WhileItFlows
            && Output.contains(QLatin1String("too slow"))) {
            LastError =
                QStringLiteral("transfer stalled: less than %1 bytes a second arrived from %2 for %3 seconds")
                    .arg(QString::number(kStallBytesPerSecond), inputtext::forLog(URL), QString::number(kStallSeconds));
        } else if (!Success) {
            LastError = QStringLiteral("curl exit code %1 for URL %2. Output: %3")
                            .arg(QString::number(code), inputtext::forLog(URL), inputtext::trimmed(Output));
        }
    }
    if (m_file) {
        if (Success && !m_file->flush()) {
            Success = false;
            LastError = QStringLiteral("cannot write %1: %2").arg(OutputFile, m_file->errorString());
        }
        m_file->close();
        if (Success) m_receivedSha256 = QString::fromLatin1(m_hash->result().toHex());
        if (Success) m_file.reset();
        else discardFile();
    }
    complete();
}

void TDownloader::complete()
{
    // Taken first: the completion may start the next transfer with a completion of its own.
    const CompleteEvent done = std::exchange(m_done, {});
    if (done) done(this, Success, OutputFile, LastError);
    else if (OnComplete) OnComplete(this, Success, OutputFile, LastError);
}

} // namespace fetchwick
