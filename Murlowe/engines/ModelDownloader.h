#pragma once

#include "Murlowe/engines/ModelArchive.h"
#include "Murlowe/engines/ModelLocations.h"

#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <functional>
#include <memory>

// Installs the speech models from the model server: one install per model at a time, shared by
// every caller that asks meanwhile; different models install in parallel. Its bookkeeping lives
// on its own thread (where the transfers run too); unpacking runs on a small pool of its own, so
// callers that block on an install can never starve it.
class ModelDownloader {
public:
    // A downloaded fraction in 0...1, called on the downloader's threads.
    using Progress = std::function<void(double fraction)>;

    struct Options {
        QUrl serverBase = defaultServerBase();
        // A transfer that receives nothing for this long fails instead of holding the slot.
        int inactivityTimeoutMs = 60'000;
        ModelArchive::Limits archiveLimits = {};
    };

    static inline const QString modelArchiveKey = QStringLiteral("models/multilingual.zip");
    static inline const QString gigaAMArchiveKey = QStringLiteral("models/russian.tar.bz2");
    static inline const QString whisperCppModelKey = QStringLiteral("models/ggml-large-v3-turbo-q5_0.bin");

    explicit ModelDownloader(ModelLocations locations);
    ModelDownloader(ModelLocations locations, Options options);
    ~ModelDownloader();
    ModelDownloader(const ModelDownloader&) = delete;
    ModelDownloader& operator=(const ModelDownloader&) = delete;

    // The downloader of the application's data directory and model server.
    static ModelDownloader& shared();
    static QUrl defaultServerBase();

    // Each finishes when its model is installed, or fails with FailureOf<ModelDownloaderError>.
    // A caller that joins an install already running gets its outcome but no progress.
    QFuture<void> ensureModel(Progress progress);
    QFuture<void> ensureGigaAMModel(Progress progress);
    QFuture<void> ensureWhisperCppModel(Progress progress);

    const ModelLocations& locations() const { return m_locations; }

private:
    class Actor;
    enum class Model { multilingual, russian, whisperCpp };

    QFuture<void> ensure(Model model, Progress progress);

    ModelLocations m_locations;
    QThreadPool m_unpackPool;
    QThread m_thread;
    Actor* m_actor = nullptr; // lives on m_thread; deleted there
};
