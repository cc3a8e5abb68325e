#include "downloader.h"

#include "childprocess.h"
#include "inputtext.h"
#include "sha256.h"
#include "updatelog.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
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

namespace {
// Until a curl shows that it cannot tell each transfer's outcome. Windows' own curl.exe differs
// from one Windows release to the next: there each file comes in a run of its own.
#ifdef Q_OS_WIN
bool s_curlTellsEachTransfer = false;
#else
bool s_curlTellsEachTransfer = true;
#endif
} // namespace

void TDownloader::Download(const QString &url, const QString &outputFile, qint64 maxBytes, CompleteEvent done,
                           Patience patience)
{
    start(url, outputFile, maxBytes, std::move(done), patience, nullptr);
}

void TDownloader::DownloadWithSignature(const QString &url, const QString &outputFile, qint64 maxBytes,
                                        const QString &signatureSuffix, qint64 maxSignatureBytes, CompleteEvent done)
{
    SignatureOk = false;
    SignatureError.clear();
    if (!s_curlTellsEachTransfer)
        return downloadOneAfterTheOther(url, outputFile, maxBytes, signatureSuffix, maxSignatureBytes, done);
    auto pair = std::make_unique<Pair>();
    pair->signatureSuffix = signatureSuffix;
    pair->maxSignatureBytes = maxSignatureBytes;
    // Unknown to the server: nothing it sends can pass for curl's own line.
    pair->marker =
        QStringLiteral("fetchwick-transfer-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    start(url, outputFile, maxBytes, std::move(done), Patience::Minute, std::move(pair));
}

void TDownloader::downloadOneAfterTheOther(const QString &url, const QString &outputFile, qint64 maxBytes,
                                           const QString &signatureSuffix, qint64 maxSignatureBytes,
                                           const CompleteEvent &done)
{
    Download(url, outputFile, maxBytes,
             [this, signatureSuffix, maxSignatureBytes, done](TDownloader *, bool ok, const QString &file,
                                                              const QString &error) {
                 if (!ok) {
                     SignatureError = QStringLiteral("not fetched: the file it signs was not");
                     return done(this, false, file, error);
                 }
                 const QString fileUrl = URL;
                 Download(URL + signatureSuffix, file + signatureSuffix, maxSignatureBytes,
                          [this, done, file, fileUrl](TDownloader *, bool signatureOk, const QString &,
                                                      const QString &signatureError) {
                              SignatureOk = signatureOk;
                              SignatureError = signatureError;
                              // As after the file's own transfer.
                              URL = fileUrl;
                              OutputFile = file;
                              Success = true;
                              LastError.clear();
                              done(this, true, file, {});
                          });
             });
}

void TDownloader::start(const QString &url, const QString &outputFile, qint64 maxBytes, CompleteEvent done,
                        Patience patience, std::unique_ptr<Pair> pair)
{
    Stop();
    discardProcess();
    m_pair = std::move(pair);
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
    const qint64 largest = m_pair ? std::max(maxBytes, m_pair->maxSignatureBytes) : maxBytes;
    if (largest > 0) arguments << QStringLiteral("--max-filesize") << QString::number(largest);
    arguments << url;
    // After each transfer, on a line of its own among curl's messages: its outcome and its size,
    // which tells where the first ends in what came through the pipe.
    if (m_pair)
        arguments << QStringLiteral("--write-out")
                  << QStringLiteral("%{stderr}\n") + m_pair->marker + QStringLiteral(" %{exitcode} %{size_download}\n")
                  << url + m_pair->signatureSuffix;
    Process->start(QStringLiteral("curl"), arguments);
}

void TDownloader::fail(const QString &why)
{
    platform::killAndLetGo(std::move(Process));
    if (m_pair) SignatureError = why;
    m_pair.reset();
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
    m_pair.reset();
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
    if (m_pair && text.startsWith(m_pair->marker + QLatin1Char(' '))) {
        const QStringList told = text.split(QLatin1Char(' '));
        bool codeRead = false, sizeRead = false;
        const int code = told.value(1).toInt(&codeRead);
        const qint64 size = told.value(2).toLongLong(&sizeRead);
        if (told.size() == 3 && codeRead && sizeRead && size >= 0) m_pair->told.append({code, size});
        return;
    }
    if (!text.isEmpty()) updatelog::LogLine(QStringLiteral("[Downloader] ") + inputtext::forLog(text));
}

void TDownloader::readData()
{
    if (!Process || !m_file) return;
    const QByteArray chunk = Process->readAllStandardOutput();
    if (chunk.isEmpty()) return;
    m_received += chunk.size();
    // Both transfers of a pair come through the one pipe: kept until curl has said where they part.
    if (m_pair) {
        if (m_received > m_maxBytes + m_pair->maxSignatureBytes) {
            fail(QStringLiteral("transfer stopped: %1 and its signature send more than %2 bytes")
                     .arg(inputtext::forLog(URL), QString::number(m_maxBytes + m_pair->maxSignatureBytes)));
            return;
        }
        m_pair->data += chunk;
        return;
    }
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
        if (m_pair) return finishPair();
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

void TDownloader::finishPair()
{
    const std::unique_ptr<Pair> pair = std::move(m_pair);
    const bool ran = Process->exitStatus() == QProcess::NormalExit;
    // A curl that cannot tell each transfer's outcome said nothing of either (and may have mixed its
    // words into the data): everything is dropped and fetched again, one after the other.
    if (ran && pair->told.isEmpty()) {
        s_curlTellsEachTransfer = false;
        updatelog::LogLine(QStringLiteral("[Downloader] curl does not tell each transfer's outcome: one at a time"));
        discardFile();
        return downloadOneAfterTheOther(URL, OutputFile, m_maxBytes, pair->signatureSuffix, pair->maxSignatureBytes,
                                        std::exchange(m_done, {}));
    }
    const QString signatureUrl = URL + pair->signatureSuffix;
    const auto outcome = [this](const Pair::Told &told, const QString &url, qint64 maxBytes) -> QString {
        if (told.exitCode != 0)
            return QStringLiteral("curl exit code %1 for URL %2. Output: %3")
                .arg(QString::number(told.exitCode), inputtext::forLog(url), inputtext::trimmed(Output));
        if (maxBytes > 0 && told.size > maxBytes)
            return QStringLiteral("transfer stopped: %1 sends more than %2 bytes")
                .arg(inputtext::forLog(url), QString::number(maxBytes));
        return {};
    };
    QString fileError, signatureError;
    if (pair->told.size() != 2 || pair->data.size() != pair->told.at(0).size + pair->told.at(1).size) {
        fileError = signatureError =
            QStringLiteral("the transfer of %1 and its signature ended unclearly (curl exit code %2). Output: %3")
                .arg(inputtext::forLog(URL), QString::number(ran ? Process->exitCode() : -1),
                     inputtext::trimmed(Output));
    } else {
        fileError = outcome(pair->told.at(0), URL, m_maxBytes);
        signatureError = outcome(pair->told.at(1), signatureUrl, pair->maxSignatureBytes);
    }
    if (fileError.isEmpty()) {
        const QByteArray bytes = pair->data.left(pair->told.at(0).size);
        if (m_file->write(bytes) != bytes.size() || !m_file->flush())
            fileError = QStringLiteral("cannot write %1: %2").arg(OutputFile, m_file->errorString());
    }
    if (fileError.isEmpty()) {
        m_file->close();
        m_file.reset();
    } else {
        discardFile();
    }
    if (signatureError.isEmpty()) {
        // Made new like the file: nothing that lies under the name is followed or overwritten.
        const QString path = OutputFile + pair->signatureSuffix;
        QFile signature(path);
        const QByteArray bytes = pair->data.mid(pair->told.at(0).size);
        if (!signature.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            signatureError = QStringLiteral("cannot create %1: %2").arg(path, signature.errorString());
        else if (signature.write(bytes) != bytes.size() || !signature.flush()) {
            signatureError = QStringLiteral("cannot write %1: %2").arg(path, signature.errorString());
            signature.remove();
        }
    }
    Success = fileError.isEmpty();
    LastError = fileError;
    SignatureOk = signatureError.isEmpty();
    SignatureError = signatureError;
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
