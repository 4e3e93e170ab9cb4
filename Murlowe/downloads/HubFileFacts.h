#pragma once

#include "Murlowe/downloads/ModelSource.h"
#include "Murlowe/downloads/ModelTransfer.h"

#include <QByteArray>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// What the model hub publishes about one file of a repository: the SHA-256 and size of its
// content, sent as the X-Linked-Etag and X-Linked-Size headers of the file's resolve address.
class HubFileFacts {
public:
    HubFileFacts() = delete;

    // Whether `url` is a resolve address pinned to a commit (".../resolve/<40 hex digits>/..."),
    // so the file behind it, and what the hub says of it, can never change.
    static bool isRevisionPinned(const QUrl& url);

    // The source `url` with the published size and lowercase SHA-256; nothing when either header
    // is missing or malformed.
    static std::optional<ModelSource> fromHeaders(const QUrl& url, const QByteArray& linkedEtag,
                                                  const QByteArray& linkedSize);

    // The source, or a FailureOf<ModelDownloaderError>.
    using Done = std::function<void(const ModelSource& source, std::exception_ptr failure)>;

    // One HEAD of `url` on the calling thread's event loop. The hub answers it with a redirect to
    // its storage that carries the headers: the redirect is read, never followed.
    static void lookUp(QNetworkAccessManager& network, const QUrl& url, const ModelTransfer::Limits& limits,
                       const std::function<bool()>& isCancelled, const Done& done);
};
