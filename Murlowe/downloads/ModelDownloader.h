#pragma once

#include "Murlowe/base/WorkerThread.h"
#include "Murlowe/downloads/ModelLocations.h"
#include "Murlowe/downloads/ModelSource.h"
#include "Murlowe/downloads/ModelTransfer.h"
#include "Murlowe/platform/ModelArchive.h"

#include <QFuture>
#include <QThreadPool>
#include <QUrl>
#include <functional>
#include <memory>

// Installs the speech models from where they are published (or from a packager's model server):
// one install per model at a time, shared by every caller that asks meanwhile; different models
// install in parallel. Every download is checked against its pinned size and SHA-256 before
// anything is placed or unpacked, staged on the models' own disk; what a run killed mid-install
// left there goes when the next run's downloader starts. Its bookkeeping lives on its own thread (where the
// transfers run too); unpacking runs on a small pool of its own, so callers that block on an install can
// never starve it.
class ModelDownloader {
public:
    // A downloaded fraction in 0...1, called on the downloader's threads.
    using Progress = std::function<void(double fraction)>;

    struct Options {
        // One file, placed into the "Multilingual" folder; a model server keeps a zip of the folder.
        ModelSource multilingual;
        bool multilingualIsZipArchive = false;
        ModelSource russian; // a tar.bz2 whose top folder is dropped
        ModelSource whisperCpp;
        // A transfer that receives nothing for limits.inactivityTimeoutMs fails instead of holding
        // the slot.
        ModelTransfer::Limits limits;

        // The build's settings: the model server's keys when one is set, else the publishers.
        static Options defaults();
        // The publishers' addresses, sizes and checksums the build pins.
        static Options published();
        // The fixed keys below `base`, checked like the publishers' files where they are the same.
        static Options server(const QUrl& base);
        ModelArchive::Limits archiveLimits = {};
    };

    static inline const QString modelArchiveKey = QStringLiteral("models/multilingual.zip");
    static inline const QString gigaAMArchiveKey = QStringLiteral("models/russian.tar.bz2");
    static inline const QString whisperCppModelKey = QStringLiteral("models/ggml-large-v3-turbo-q5_0.bin");

    enum class Model { multilingual, russian, whisperCpp };

    // How a call meets an install of the same model already under way.
    enum class Joining {
        outcomeOnly,  // waits for its outcome and hears none of its progress
        withProgress, // hears its progress too, beginning with the fraction last reported
    };

    explicit ModelDownloader(ModelLocations locations);
    ModelDownloader(ModelLocations locations, Options options);
    ~ModelDownloader();
    ModelDownloader(const ModelDownloader&) = delete;
    ModelDownloader& operator=(const ModelDownloader&) = delete;

    // Each finishes when its model is installed, or fails with FailureOf<ModelDownloaderError>.
    // A caller that joins an install already running gets its outcome, and its progress only when
    // it asks for it with Joining::withProgress.
    QFuture<void> ensureModel(Progress progress);
    QFuture<void> ensureGigaAMModel(Progress progress);
    QFuture<void> ensureWhisperCppModel(Progress progress);
    QFuture<void> ensure(Model model, Progress progress, Joining joining = Joining::outcomeOnly);

    // Removes the installed file of `model` when it is not the file its pinned size and SHA-256
    // name, so that the next ensure() fetches it again; finishes with whether it did. A file that
    // matches, a model with nothing pinned or unpacked from an archive, and a model being
    // installed are left alone.
    QFuture<bool> removeIfNotPinnedFile(Model model);

    // Joins the install of `model` under way with its progress, for a view that comes on screen
    // while it runs. Starts nothing: when none runs it finishes at once, successfully, and the
    // caller looks at the disk to know whether the model is there.
    QFuture<void> follow(Model model, Progress progress);

    // Fetches one checked file to `target`: staged beside it and moved into place only once it
    // passed its checks. Each call is a transfer of its own; `isCancelled` (may be empty) ends it
    // early. Finishes, or fails with FailureOf<ModelDownloaderError>; nothing is left behind.
    QFuture<void> fetchFile(const ModelSource& source, const QString& target, Progress progress,
                            std::function<bool()> isCancelled);

    // The size and SHA-256 the model hub publishes for the file at `url` (see HubFileFacts), with
    // `url` itself. Fails with FailureOf<ModelDownloaderError>; checksumUnpublished when the hub
    // names none.
    QFuture<ModelSource> publishedSource(const QUrl& url, std::function<bool()> isCancelled);

    const ModelLocations& locations() const { return m_locations; }

    // Ends every install and transfer under way, which fail as cancelled and leave nothing behind,
    // and refuses what is asked later: for quitting, so that work waiting on a download ends too.
    // Going does the same.
    void stop();

private:
    class Actor;

    ModelLocations m_locations;
    QThreadPool m_unpackPool;
    WorkerThread<Actor> m_actor; // last: stops before the pool and the locations go
};
