// Stands in for curl where the system has none (Windows under wine): the options the downloader
// passes, over real HTTP, with curl's exit codes for the outcomes the tests look at.
#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

// curl's own exit codes.
enum Exit {
    Ok = 0,
    UnsupportedProtocol = 1,
    BadUsage = 2,
    CouldNotConnect = 7,
    HttpError = 22,
    WriteError = 23,
    TimedOut = 28,
    FileTooLarge = 63
};

int fail(int code, const QString &why)
{
    std::fprintf(stderr, "curl: (%d) %s\n", code, why.toLocal8Bit().constData());
    return code;
}

bool allowed(const QUrl &url, const QString &protocols)
{
    // "=http,https": only the protocols listed.
    const QStringList list = protocols.mid(protocols.startsWith(QLatin1Char('=')) ? 1 : 0).split(QLatin1Char(','));
    return list.contains(url.scheme(), Qt::CaseInsensitive);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool failOnError = false, follow = false;
    int maxSeconds = 0;
    qint64 maxBytes = 0;
    QString proto = QStringLiteral("=http,https"), protoRedir = proto, output;
    QUrl url;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        const auto value = [&args] { return args.isEmpty() ? QString() : args.takeFirst(); };
        // No curlrc is read, nothing is globbed, no progress shown anyway.
        if (a == QLatin1String("-q") || a == QLatin1String("--globoff") || a == QLatin1String("--no-progress-meter"))
            continue;
        if (a == QLatin1String("-f")) failOnError = true;
        else if (a == QLatin1String("-L")) follow = true;
        else if (a == QLatin1String("--max-time")) maxSeconds = value().toInt();
        else if (a == QLatin1String("--max-filesize")) maxBytes = value().toLongLong();
        // A stall as Qt sees one: nothing at all for that long (curl's rate below the limit is close).
        else if (a == QLatin1String("--speed-time")) maxSeconds = value().toInt();
        else if (a == QLatin1String("--speed-limit") || a == QLatin1String("--connect-timeout")) (void)value();
        else if (a == QLatin1String("--proto")) proto = value();
        else if (a == QLatin1String("--proto-redir")) protoRedir = value();
        else if (a == QLatin1String("--output")) output = value();
        else if (a.startsWith(QLatin1Char('-'))) return fail(BadUsage, QStringLiteral("option %1: is unknown").arg(a));
        else url = QUrl(a);
    }
    if (!url.isValid()) return fail(BadUsage, QStringLiteral("no URL"));
    if (!allowed(url, proto)) return fail(UnsupportedProtocol, QStringLiteral("Protocol not supported or disabled"));

    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         follow ? QNetworkRequest::UserVerifiedRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    if (maxSeconds > 0) request.setTransferTimeout(maxSeconds * 1000);
    QNetworkReply *reply = network.get(request);
    int exitCode = Ok;
    QByteArray body;
    // Each redirect waits for this verdict; under another policy Qt would follow it on its own as well,
    // and a second follow races the first.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl &to) {
        if (allowed(to, protoRedir)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            exitCode = fail(UnsupportedProtocol, QStringLiteral("Protocol not supported or disabled"));
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        body += reply->readAll();
        // Like curl: the cap applies to a size the server announces.
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (maxBytes > 0 && announced.isValid() && announced.toLongLong() > maxBytes) {
            exitCode = fail(FileTooLarge, QStringLiteral("Exceeded the maximum allowed file size"));
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &app, [&] {
        if (exitCode != Ok) return app.exit(exitCode);
        body += reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // curl's code for each of Qt's errors that has one of its own; the rest fail to connect when no
        // answer came at all, else they leave the status to speak.
        struct Mapped
        {
            QNetworkReply::NetworkError error;
            int code;
        };
        static constexpr Mapped kMapped[] = {
            {QNetworkReply::ConnectionRefusedError, CouldNotConnect},
            {QNetworkReply::HostNotFoundError, CouldNotConnect},
            {QNetworkReply::OperationCanceledError, TimedOut},
            {QNetworkReply::TimeoutError, TimedOut},
            {QNetworkReply::InsecureRedirectError, UnsupportedProtocol},
            {QNetworkReply::ProtocolUnknownError, UnsupportedProtocol},
        };
        if (const QNetworkReply::NetworkError error = reply->error(); error != QNetworkReply::NoError) {
            for (const Mapped &m : kMapped) {
                if (m.error == error) return app.exit(fail(m.code, reply->errorString()));
            }
            if (status == 0) return app.exit(fail(CouldNotConnect, reply->errorString()));
        }
        if (failOnError && status >= 400)
            return app.exit(fail(HttpError, QStringLiteral("The requested URL returned error: %1").arg(status)));
        // Without --output (or with "-") the data goes to standard output, byte for byte.
        QFile file(output);
        bool opened = false;
        if (output.isEmpty() || output == QLatin1String("-")) {
            _setmode(_fileno(stdout), _O_BINARY);
            opened = file.open(stdout, QIODevice::WriteOnly);
        } else {
            opened = file.open(QIODevice::WriteOnly);
        }
        if (!opened || file.write(body) != body.size() || !file.flush())
            return app.exit(fail(WriteError, QStringLiteral("Failure writing output to destination")));
        app.exit(Ok);
    });
    return app.exec();
}
