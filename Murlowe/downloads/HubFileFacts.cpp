/*
 * Asks the model hub for a file's checksum and size with a single HEAD request and turns the two
 * headers into a ModelSource. lookUp() ends in the reply's finished handler, whether the request
 * was answered, timed out or was cancelled, and that handler reports through the callback.
 * fromHeaders() does the parsing and accepts the values only as a pair.
 */
#include "Murlowe/downloads/HubFileFacts.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/downloads/ModelDownloaderError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

constexpr int kCancelPollMs = 100;
constexpr qsizetype kSha256HexLength = 64;

bool isHex(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

bool HubFileFacts::isRevisionPinned(const QUrl& url)
{
    // The path must hold exactly 40 hex digits between slashes and at least one more character, so
    // a branch name in that place does not match.
    static const QRegularExpression pinned(QStringLiteral("/resolve/[0-9a-fA-F]{40}/[^/]"));
    return url.isValid() && pinned.match(url.path()).hasMatch();
}

std::optional<ModelSource> HubFileFacts::fromHeaders(const QUrl& url, const QByteArray& linkedEtag,
                                                     const QByteArray& linkedSize)
{
    QByteArray etag = linkedEtag.trimmed();
    // The weak mark stands outside the quotes, so it has to go first: W/"AB12" becomes "AB12",
    // then AB12, then ab12. Lowering the case comes before isHex(), which rejects capitals.
    if (etag.startsWith("W/"))
        etag = etag.mid(2);
    if (etag.size() >= 2 && etag.startsWith('"') && etag.endsWith('"'))
        etag = etag.mid(1, etag.size() - 2);
    etag = etag.toLower();
    bool sizeIsNumber = false;
    const qint64 size = linkedSize.trimmed().toLongLong(&sizeIsNumber);
    // The length check turns away other kinds of etag, such as a 40 digit SHA-1.
    if (etag.size() != kSha256HexLength || !isHex(etag) || !sizeIsNumber || size <= 0)
        return std::nullopt;
    return ModelSource{url, size, etag};
}

void HubFileFacts::lookUp(QNetworkAccessManager& network, const QUrl& url,
                          const ModelTransfer::Limits& limits, const std::function<bool()>& isCancelled,
                          const Done& done)
{
    auto fail = [done](ModelDownloaderError error) {
        done({}, std::make_exception_ptr(FailureOf<ModelDownloaderError>(std::move(error))));
    };
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network.head(request);

    // Shared by the timers and the finished handler. Each flag is set before abort(), because
    // aborting emits finished and the handler must already see the reason.
    auto stalled = std::make_shared<bool>(false);
    auto cancelled = std::make_shared<bool>(false);
    // The timers are children of the reply and go with it. This one is never restarted, so it
    // limits the whole request.
    auto inactivity = new QTimer(reply);
    inactivity->setSingleShot(true);
    QObject::connect(inactivity, &QTimer::timeout, reply, [reply, stalled] {
        *stalled = true;
        reply->abort();
    });
    inactivity->start(limits.inactivityTimeoutMs);
    if (isCancelled) {
        auto cancelPoll = new QTimer(reply);
        QObject::connect(cancelPoll, &QTimer::timeout, reply, [reply, cancelled, isCancelled] {
            if (isCancelled()) {
                *cancelled = true;
                reply->abort();
            }
        });
        cancelPoll->start(kCancelPollMs);
    }

    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, url, stalled, cancelled, done, fail] {
        // The reply is still emitting its signal, so its deletion has to wait for the event loop.
        reply->deleteLater();
        // An aborted reply also carries a network error, so both flags are tested before the
        // status; cancelling wins over stalling.
        if (*cancelled)
            return fail(ModelDownloaderError::cancelled());
        if (*stalled)
            return fail(ModelDownloaderError::stalled());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Without an HTTP answer the attribute is empty and converts to 0. Redirects, being below
        // 400, go on to the header check.
        if (status == 0)
            return fail(ModelDownloaderError::network(reply->error(), reply->errorString()));
        if (status >= 400)
            return fail(ModelDownloaderError::httpStatus(status));
        const std::optional<ModelSource> published =
            fromHeaders(url, reply->rawHeader("X-Linked-Etag"), reply->rawHeader("X-Linked-Size"));
        if (!published)
            return fail(ModelDownloaderError::own(ModelDownloaderError::checksumUnpublished));
        done(*published, nullptr);
    });
}
