/*
 * Turns each public request into a task for the actor's thread and hands back a future at once.
 * Callers and actor share a promise per request: the caller keeps its future, and the actor
 * receives the promise with the task. The constructor posts the clean-up of leftovers ahead of all
 * requests. Options decides which addresses, sizes and checksums the actor works with.
 */
#include "Murlowe/downloads/ModelDownloader.h"

#include "Murlowe/downloads/ModelDownloaderActor.h"
#include "Murlowe/downloads/ModelPlacement.h"

#include <QPromise>

ModelDownloader::ModelDownloader(ModelLocations locations)
    : ModelDownloader(std::move(locations), Options::defaults())
{
}

// The locations and the pool are declared before m_actor, so they already exist when the factory
// uses them. The factory captures the options parameter by reference, so it has to run before this
// constructor returns.
ModelDownloader::ModelDownloader(ModelLocations locations, Options options)
    : m_locations(std::move(locations)), m_actor(QStringLiteral("ModelDownloader"), [&] {
          return std::make_unique<Actor>(m_locations, std::move(options), m_unpackPool);
      })
{
    // At most three unpackings run at once; further ones wait in the pool's queue.
    m_unpackPool.setMaxThreadCount(3);
    // One downloader per run, made at the start: what it finds of ours is from a run that ended
    // mid-install. Posted first, it runs before any install this run asks for.
    m_actor.post([locations = m_locations](Actor&) { ModelPlacement::removeLeftovers(locations); });
}

// The actor goes first (its waiters learn that their install ended), then the pool finishes the
// unpacking under way.
ModelDownloader::~ModelDownloader() = default;

void ModelDownloader::stop()
{
    m_actor.run([this] { m_actor.worker().stop(); });
}

// Takes the values from macros set at build time. The limits and the zip flag keep their defaults,
// so the multilingual model counts as a single file here.
ModelDownloader::Options ModelDownloader::Options::published()
{
    Options options;
    options.multilingual = {QUrl(QStringLiteral(MURLOWE_MULTILINGUAL_MODEL_URL)),
                            MURLOWE_MULTILINGUAL_MODEL_SIZE,
                            QByteArrayLiteral(MURLOWE_MULTILINGUAL_MODEL_SHA256)};
    options.russian = {QUrl(QStringLiteral(MURLOWE_RUSSIAN_MODEL_URL)), MURLOWE_RUSSIAN_MODEL_SIZE,
                       QByteArrayLiteral(MURLOWE_RUSSIAN_MODEL_SHA256)};
    options.whisperCpp = {QUrl(QStringLiteral(MURLOWE_WHISPERCPP_MODEL_URL)), MURLOWE_WHISPERCPP_MODEL_SIZE,
                          QByteArrayLiteral(MURLOWE_WHISPERCPP_MODEL_SHA256)};
    return options;
}

// Starts from the published options so that the Russian and whisper.cpp models keep their pinned
// sizes and checksums and change only their address. The keys are relative, so the base path
// should end in a slash: "/files/" gives "/files/models/multilingual.zip", while "/files" loses
// its last part and gives "/models/multilingual.zip".
ModelDownloader::Options ModelDownloader::Options::server(const QUrl& base)
{
    Options options = published();
    // The server mirrors the publishers' files under fixed keys, but keeps the multilingual model
    // as a zip of its folder: that one has nothing pinned to compare with.
    options.multilingual = {base.resolved(QUrl(modelArchiveKey)), -1, {}};
    options.multilingualIsZipArchive = true;
    options.russian.url = base.resolved(QUrl(gigaAMArchiveKey));
    options.whisperCpp.url = base.resolved(QUrl(whisperCppModelKey));
    return options;
}

ModelDownloader::Options ModelDownloader::Options::defaults()
{
    const QString server = QStringLiteral(MURLOWE_MODEL_SERVER);
    return server.isEmpty() ? published() : ModelDownloader::Options::server(QUrl(server));
}

// Uses the default joining mode, as the two calls after it do: if the model is already being
// installed, this progress callback hears nothing and only the outcome arrives.
QFuture<void> ModelDownloader::ensureModel(Progress progress)
{
    return ensure(Model::multilingual, std::move(progress));
}

QFuture<void> ModelDownloader::ensureGigaAMModel(Progress progress)
{
    return ensure(Model::russian, std::move(progress));
}

QFuture<void> ModelDownloader::ensureWhisperCppModel(Progress progress)
{
    return ensure(Model::whisperCpp, std::move(progress));
}

// The task may run after this call has returned, so it holds copies of the source and target. An
// empty progress callback becomes one that does nothing, while an empty isCancelled is passed on
// as it is.
QFuture<void> ModelDownloader::fetchFile(const ModelSource& source, const QString& target, Progress progress,
                                         std::function<bool()> isCancelled)
{
    // QPromise can only be moved, so a shared pointer lets the task be copied and the actor keep
    // the promise. If the last owner drops it unfinished, the future ends as cancelled and does
    // not wait for ever.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    m_actor.post([source, target, progress = std::move(progress), isCancelled = std::move(isCancelled),
                  promise](Actor& actor) {
        actor.fetchFile(
            source, target, progress ? progress : [](double) {}, isCancelled, promise);
    });
    return future;
}

QFuture<ModelSource> ModelDownloader::publishedSource(const QUrl& url, std::function<bool()> isCancelled)
{
    // The result travels in the future, so there is no progress callback to replace.
    auto promise = std::make_shared<QPromise<ModelSource>>();
    promise->start();
    QFuture<ModelSource> future = promise->future();
    m_actor.post([url, isCancelled = std::move(isCancelled), promise](Actor& actor) {
        actor.publishedSource(url, isCancelled, promise);
    });
    return future;
}

// The joining mode goes to the actor with the request, since whether an install is already running
// is decided on its thread, not here.
QFuture<void> ModelDownloader::ensure(Model model, Progress progress, Joining joining)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    m_actor.post([model, joining, progress = std::move(progress), promise](Actor& actor) {
        actor.ensure(
            model, progress ? progress : [](double) {}, joining, promise);
    });
    return future;
}

// Runs on the actor's thread like the installs, so the check takes its turn with the other
// requests posted there.
QFuture<bool> ModelDownloader::removeIfNotPinnedFile(Model model)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    m_actor.post([model, promise](Actor& actor) { actor.removeIfNotPinnedFile(model, promise); });
    return future;
}

// Takes no joining mode, because following means hearing the progress.
QFuture<void> ModelDownloader::follow(Model model, Progress progress)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    m_actor.post([model, progress = std::move(progress), promise](Actor& actor) {
        actor.follow(
            model, progress ? progress : [](double) {}, promise);
    });
    return future;
}
