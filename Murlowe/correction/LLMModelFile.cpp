#include "Murlowe/correction/LLMModelFile.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/correction/LocalModelError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <memory>

namespace {

constexpr int kCancelPollMs = 50;
constexpr qint64 kHashChunkBytes = 4 << 20;

[[noreturn]] void fail(LocalModelError::Code code, const QString& detail = {})
{
    throwFailure(LocalModelError{code, detail});
}

// Null when cancelled or unreadable.
QByteArray sha256Of(const QString& path, const std::function<bool()>& isCancelled)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        if (isCancelled())
            return {};
        const QByteArray chunk = file.read(kHashChunkBytes);
        if (chunk.isEmpty() && file.error() != QFile::NoError)
            return {};
        hash.addData(chunk);
    }
    return hash.result().toHex();
}

} // namespace

QString LLMModelFile::fileName(const QUrl& url)
{
    const QString name = url.fileName();
    return name.isEmpty() ? QStringLiteral("model.gguf") : name;
}

void LLMModelFile::ensure(const Source& source, const QString& path,
                          const std::function<void(double)>& progress,
                          const std::function<bool()>& isCancelled)
{
    const QByteArray expected = source.sha256.trimmed().toLower();
    if (expected.isEmpty())
        fail(LocalModelError::Code::checksumMissing);

    if (QFileInfo::exists(path)) {
        const QByteArray actual = sha256Of(path, isCancelled);
        if (isCancelled())
            fail(LocalModelError::Code::cancelled);
        if (actual == expected) {
            progress(1.0);
            return;
        }
        QFile::remove(path);
    }

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        fail(LocalModelError::Code::downloadFailed, QFileInfo(path).absolutePath());
    const QString partPath = path + QStringLiteral(".part");
    QFile part(partPath);
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(LocalModelError::Code::downloadFailed, part.errorString());

    QNetworkAccessManager network;
    QNetworkRequest request(source.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const std::unique_ptr<QNetworkReply> reply(network.get(request));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QString writeError;
    bool cancelled = false;

    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        const QByteArray data = reply->readAll();
        hash.addData(data);
        if (part.write(data) != data.size()) {
            writeError = part.errorString();
            reply->abort();
        }
    });
    QObject::connect(
        reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
            // 1.0 means fetched and checked: while bytes still flow the fraction stays below it.
            if (total > 0)
                progress(std::min(0.999, static_cast<double>(received) / static_cast<double>(total)));
        });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer cancelPoll;
    QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
        if (isCancelled()) {
            cancelled = true;
            reply->abort();
        }
    });
    cancelPoll.start(kCancelPollMs);
    if (!reply->isFinished())
        loop.exec();
    cancelPoll.stop();
    if (reply->bytesAvailable() > 0 && writeError.isEmpty()) {
        const QByteArray data = reply->readAll();
        hash.addData(data);
        if (part.write(data) != data.size())
            writeError = part.errorString();
    }
    part.close();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError networkError = reply->error();
    const QString networkErrorText = reply->errorString();

    auto discard = [&](LocalModelError::Code code, const QString& detail = {}) {
        QFile::remove(partPath);
        fail(code, detail);
    };
    if (cancelled || isCancelled())
        discard(LocalModelError::Code::cancelled);
    if (!writeError.isEmpty())
        discard(LocalModelError::Code::downloadFailed, writeError);
    if (networkError != QNetworkReply::NoError)
        discard(LocalModelError::Code::downloadFailed, networkErrorText);
    if (status != 200)
        discard(LocalModelError::Code::downloadFailed, QStringLiteral("HTTP %1").arg(status));
    if (hash.result().toHex() != expected)
        discard(LocalModelError::Code::checksumMismatch);
    if (!QFile::rename(partPath, path))
        discard(LocalModelError::Code::downloadFailed, QStringLiteral("rename"));
    progress(1.0);
}
