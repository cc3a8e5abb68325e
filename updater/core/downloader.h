#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QFile;
class QProcess;
namespace platform {
class Sha256;
}

namespace fetchwick {

// Fetches one URL into one file with curl; the outcome arrives through OnComplete from the event loop.
class TDownloader
{
public:
    using CompleteEvent =
        std::function<void(TDownloader *sender, bool success, const QString &filePath, const QString &errorMessage)>;

    TDownloader();
    ~TDownloader();

    std::unique_ptr<QProcess> Process;
    bool Success = false;
    QString LastError;
    QString OutputFile;
    QString URL;
    QString Output;
    CompleteEvent OnComplete;

    // How long a transfer may take. A small file (a channel, a signature) comes whole within a
    // minute; an installer takes as long as it keeps coming, and ends only when it stalls (less than
    // kStallBytesPerSecond for kStallSeconds). Connecting has a short limit either way.
    enum class Patience { Minute, WhileItFlows };
    static constexpr int kStallBytesPerSecond = 1024;
    static constexpr int kStallSeconds = 60;

    // maxBytes > 0 caps the transfer, whether or not the server announces a size; 0 leaves it
    // uncapped. outputFile must not exist yet: it is made new, never followed or overwritten. The
    // outcome goes to done, or to OnComplete when done is empty.
    void Download(const QString &url, const QString &outputFile, qint64 maxBytes = 0, CompleteEvent done = {},
                  Patience patience = Patience::Minute);
    // The bytes received so far, as they arrive.
    std::function<void(qint64 received)> OnProgress;

    // A file and its signature (the address plus signatureSuffix) in one curl run: one process and
    // one connection for both, each capped at its own size and each within a minute. done gets the
    // file's outcome, as from Download; the signature's is in SignatureOk and SignatureError by then.
    // A curl too old to tell each transfer's outcome fetches them one after the other.
    void DownloadWithSignature(const QString &url, const QString &outputFile, qint64 maxBytes,
                               const QString &signatureSuffix, qint64 maxSignatureBytes, CompleteEvent done);
    bool SignatureOk = false;
    QString SignatureError;
    void Stop();
    bool IsBusy() const;

    // Only web addresses reach curl: outside text starting with "-" would be an option to it, and
    // file:// would read local files.
    static bool isFetchableUrl(const QString &url);
    // The SHA-256 (lower-case hex) and the size of what the last transfer wrote, hashed as it arrived.
    QString ReceivedSha256() const { return m_receivedSha256; }
    qint64 ReceivedBytes() const { return m_received; }

private:
    // What a run of two transfers keeps until curl has told where the first ends.
    struct Pair
    {
        QString signatureSuffix;
        qint64 maxSignatureBytes = 0;
        QString marker; // begins curl's line after each transfer: its exit code and size
        QByteArray data;
        struct Told
        {
            int exitCode;
            qint64 size;
        };
        QList<Told> told;
    };
    void start(const QString &url, const QString &outputFile, qint64 maxBytes, CompleteEvent done, Patience patience,
               std::unique_ptr<Pair> pair);
    void finishPair();
    void downloadOneAfterTheOther(const QString &url, const QString &outputFile, qint64 maxBytes,
                                  const QString &signatureSuffix, qint64 maxSignatureBytes, const CompleteEvent &done);
    void discardProcess();
    void readOutput();
    void logOutputLine(const QByteArray &line);
    void readData();
    void finished();
    void complete();
    void fail(const QString &why);
    void discardFile();

    std::unique_ptr<QFile> m_file;
    std::unique_ptr<platform::Sha256> m_hash;
    QString m_receivedSha256;
    QByteArray m_partialLine;
    qint64 m_received = 0;
    qint64 m_maxBytes = 0;
    Patience m_patience = Patience::Minute;
    std::unique_ptr<Pair> m_pair;
    CompleteEvent m_done;
};

} // namespace fetchwick
