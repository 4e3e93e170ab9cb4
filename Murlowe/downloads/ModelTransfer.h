#pragma once

#include "Murlowe/downloads/ModelSource.h"

#include <QString>
#include <exception>
#include <functional>

class QNetworkAccessManager;

// One GET of a model into a file, checked before anyone may use it: redirects are followed (a
// bounded number), a transfer that goes silent fails, and the body must match the declared length
// and the source's pinned size and SHA-256. Runs on the calling thread's event loop.
class ModelTransfer {
public:
    struct Limits {
        int inactivityTimeoutMs = 60'000;
        int maxRedirects = 10;
    };
    // A downloaded fraction in 0...1; counted against the pinned size when the server sends none.
    using Progress = std::function<void(double fraction)>;
    // Nothing, or a FailureOf<ModelDownloaderError>. `target` may be partly written either way.
    using Done = std::function<void(std::exception_ptr failure)>;

    ModelTransfer() = delete;

    // `isCancelled` (may be empty) is asked while the transfer runs; it ends the transfer early.
    static void start(QNetworkAccessManager& network, const ModelSource& source, const QString& target,
                      const Limits& limits, const Progress& progress,
                      const std::function<bool()>& isCancelled, const Done& done);
};
