/*
 * Downloads one model file over HTTP and checks it before reporting success. The reply's signal
 * handlers share one TransferState: incoming chunks are counted, hashed and written to the target
 * as they arrive, and whatever ends the transfer early sets a flag there and aborts the reply.
 * Control then meets in the finished handler, which takes the last bytes, closes the file and has
 * the flags, the reply and the pinned values turned into one failure or none. The caller's thread
 * must run an event loop for any of this to happen.
 */
#include "Murlowe/downloads/ModelTransfer.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/downloads/ModelDownloaderError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// A timer asks for cancellation, so a cancel is noticed within about this time even while no bytes
// arrive.
constexpr int kCancelPollMs = 100;

// What one transfer has seen so far; shared by the reply's handlers.
struct TransferState {
    QFile file;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    // Bytes received, counted before the write, so it may exceed what is in the file after a
    // failed write or an oversized body.
    qint64 written = 0;
    bool stalled = false;
    bool writeFailed = false;
    QString writeError; // the system's words for it
    bool oversized = false;
    bool cancelled = false;
};

int statusCode(const QNetworkReply* reply)
{
    // An absent attribute converts to 0, which here means that no HTTP answer came.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Keeps the bodies of redirects and error pages out of the file and out of the progress.
bool isSuccessStatus(const QNetworkReply* reply)
{
    const int status = statusCode(reply);
    return status >= 200 && status <= 299;
}

// Why a write failed, from the errno it left (`code`). Qt records no error when part of a chunk went
// out before the disk filled up, so its own words come only when the system gave none.
QString writeFailureReason(int code, const QFile& file)
{
    switch (code) {
    case 0:
        return file.errorString();
    case ENOSPC:
        return L(QStringLiteral("engine.model.diskFull"));
    case EFBIG:
        return L(QStringLiteral("engine.model.fileTooLarge"));
    default:
        return QString::fromLocal8Bit(std::strerror(code));
    }
}

void noteWriteFailure(TransferState& state, int code)
{
    // The first failure keeps its reason; a flush that fails later does not replace it.
    if (!state.writeFailed)
        state.writeError = writeFailureReason(code, state.file);
    state.writeFailed = true;
}

// Does nothing once a write has failed or the body was too long, so the finished handler may call
// it again after an abort. With 100 bytes pinned and 90 counted, a chunk of 20 brings the count to
// 110: the chunk is neither hashed nor written, and 110 is the size reported.
void append(TransferState& state, const QByteArray& chunk, qint64 pinnedSize)
{
    if (chunk.isEmpty() || state.writeFailed || state.oversized)
        return;
    state.written += chunk.size();
    // A body longer than the pinned size can never pass; it is not worth another gigabyte.
    if (pinnedSize >= 0 && state.written > pinnedSize) {
        state.oversized = true;
        return;
    }
    state.hash.addData(chunk);
    // A successful call does not reset errno, so it is cleared before the write and copied right
    // after, before another call can change it.
    errno = 0;
    const qint64 written = state.file.write(chunk);
    const int code = errno;
    if (written != chunk.size())
        noteWriteFailure(state, code);
}

// Picks the one failure to report; the order of the checks matters, since several can hold at
// once.
std::exception_ptr failureOf(const QNetworkReply* reply, TransferState& state, const ModelSource& source)
{
    auto fail = [](ModelDownloaderError error) {
        return std::make_exception_ptr(FailureOf<ModelDownloaderError>(std::move(error)));
    };
    // The causes we set ourselves come first: the abort that follows them also leaves a network
    // error on the reply, which would hide the real reason.
    if (state.cancelled)
        return fail(ModelDownloaderError::cancelled());
    if (state.stalled)
        return fail(ModelDownloaderError::stalled());
    if (state.writeFailed)
        return fail(ModelDownloaderError::fileSystem(ModelDownloaderError::FileStep::writeDownload,
                                                     state.writeError));
    if (state.oversized)
        return fail(ModelDownloaderError::sizeMismatch(state.written, source.size));
    // Checked before the status, which could still be that of the last redirect.
    if (reply->error() == QNetworkReply::TooManyRedirectsError)
        return fail(ModelDownloaderError::own(ModelDownloaderError::tooManyRedirects));
    const int status = statusCode(reply);
    // Status 0 passes on to the network error below, which can say why no answer came.
    if (status != 0 && !isSuccessStatus(reply))
        return fail(ModelDownloaderError::httpStatus(status));
    // A connection closed early is a network error too; the byte count says more.
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    if (status != 0 && declared.isValid() && state.written != declared.toLongLong())
        return fail(ModelDownloaderError::truncated(state.written, declared.toLongLong()));
    if (reply->error() != QNetworkReply::NoError)
        return fail(ModelDownloaderError::network(reply->error(), reply->errorString()));
    // Catches a body that is complete by the server's account but not the pinned one: 900 bytes
    // declared and received pass the check above, yet fail against a pinned 1000.
    if (source.size >= 0 && state.written != source.size)
        return fail(ModelDownloaderError::sizeMismatch(state.written, source.size));
    // The pinned digest is trimmed and lowercased because toHex gives lowercase without spaces.
    if (!source.sha256.isEmpty() && state.hash.result().toHex() != source.sha256.trimmed().toLower())
        return fail(ModelDownloaderError::own(ModelDownloaderError::checksumMismatch));
    return nullptr;
}

} // namespace

// Calls `done` before returning when the file cannot be opened, otherwise from the finished
// handler. `target` must not exist yet, since NewOnly refuses an existing file. `progress` and
// `done` are called without a check for empty, so both must be set.
void ModelTransfer::start(QNetworkAccessManager& network, const ModelSource& source, const QString& target,
                          const Limits& limits, const Progress& progress,
                          const std::function<bool()>& isCancelled, const Done& done)
{
    auto state = std::make_shared<TransferState>();
    state->file.setFileName(target);
    // Unbuffered, so the errno after a write is that write's own.
    if (!state->file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        done(std::make_exception_ptr(FailureOf<ModelDownloaderError>(ModelDownloaderError::fileSystem(
            ModelDownloaderError::FileStep::writeDownload, state->file.errorString()))));
        return;
    }
    QNetworkRequest request(source.url);
    // The body's length must be checkable against Content-Length, so no transfer encoding.
    request.setRawHeader("Accept-Encoding", "identity");
    // Both publishers answer with a redirect to their storage; never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(limits.maxRedirects);
    QNetworkReply* reply = network.get(request);

    // Measures silence, not total time: each restart grants the full interval again. As a child of
    // the reply it goes away with it.
    auto inactivity = new QTimer(reply);
    inactivity->setSingleShot(true);
    inactivity->setInterval(limits.inactivityTimeoutMs);
    QObject::connect(inactivity, &QTimer::timeout, reply, [reply, state] {
        // The flag goes up before the abort, which can run the finished handler before it returns.
        state->stalled = true;
        reply->abort();
    });
    inactivity->start();
    QObject::connect(reply, &QNetworkReply::redirected, inactivity, [inactivity] { inactivity->start(); });

    if (isCancelled) {
        auto cancelPoll = new QTimer(reply);
        QObject::connect(cancelPoll, &QTimer::timeout, reply, [reply, state, isCancelled] {
            if (isCancelled()) {
                state->cancelled = true;
                reply->abort();
            }
        });
        cancelPoll->start(kCancelPollMs);
    }

    const qint64 pinnedSize = source.size;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, inactivity, pinnedSize] {
        // Restarted before the status check, so the body of an error answer counts as activity
        // too.
        inactivity->start();
        if (!isSuccessStatus(reply))
            return;
        append(*state, reply->readAll(), pinnedSize);
        if (state->writeFailed || state->oversized)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, progress, pinnedSize](qint64 received, qint64 total) {
                         if (!isSuccessStatus(reply))
                             return;
                         // Without a declared length Qt still reports the end as received/received.
                         const bool declared = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
                         // With 400 bytes declared, 100 received give 0.25; with nothing declared
                         // and 1000 pinned they give 0.1. With neither, no progress is reported.
                         const qint64 whole = declared && total > 0 ? total : pinnedSize;
                         if (whole > 0)
                             progress(
                                 std::min(1.0, static_cast<double>(received) / static_cast<double>(whole)));
                     });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, source, isCancelled, done] {
        // Deferred, because the reply is still emitting the signal that runs this handler.
        reply->deleteLater();
        // Asked once more, so a cancel since the last poll is not reported as a success.
        if (isCancelled && isCancelled())
            state->cancelled = true;
        if (isSuccessStatus(reply))
            append(*state, reply->readAll(), source.size);
        errno = 0;
        const bool flushed = state->file.flush();
        const int code = errno;
        if (!flushed)
            noteWriteFailure(*state, code);
        // Closed before `done`, so the receiver can move or open the file at once.
        state->file.close();
        done(failureOf(reply, *state, source));
    });
}
