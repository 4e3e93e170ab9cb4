/*
 * Runs model installs and single file fetches, and answers each caller through a promise. An
 * install holds one slot per model: ensure() makes it, later callers join it, install() downloads
 * the file and hands it to the unpack pool, and finish() erases the slot and answers its waiters.
 * A slot in the map thus means that an install is under way, which follow() and
 * removeIfNotPinnedFile() rely on. The slots and the stop flag have no lock, so they belong to one
 * thread, and pool work gets copies instead of members.
 */
#include "Murlowe/downloads/ModelDownloaderActor.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/base/GuardedFuture.h"
#include "Murlowe/downloads/HubFileFacts.h"
#include "Murlowe/downloads/ModelDownloaderError.h"
#include "Murlowe/downloads/ModelFileCheck.h"
#include "Murlowe/downloads/ModelPlacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtConcurrent>

namespace {

using Failed = FailureOf<ModelDownloaderError>;
using FileStep = ModelDownloaderError::FileStep;

} // namespace

// Answers with the cancelled error as an exception, so a caller sees a failure it can read. The
// finish() call is needed too, since setException() alone does not finish the future.
template <typename T> void ModelDownloader::Actor::refuse(QPromise<T>& promise)
{
    promise.setException(std::make_exception_ptr(Failed(ModelDownloaderError::cancelled())));
    promise.finish();
}

ModelDownloader::Actor::Actor(ModelLocations locations, Options options, QThreadPool& unpackPool)
    : m_locations(std::move(locations)), m_options(std::move(options)), m_unpackPool(unpackPool)
{
}

ModelDownloader::Actor::~Actor()
{
    stop();
}

void ModelDownloader::Actor::stop()
{
    // Set before the aborts, since abort() can run a transfer's completion at once, and an
    // ensure() made from there must be refused instead of starting another download.
    m_stopped = true;
    // An aborted transfer ends as any other, failed as cancelled, removing what it wrote.
    if (m_network) {
        // Qt makes each reply a child of its manager, so this finds the running transfers without
        // a list of our own.
        for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>())
            reply->abort();
    }
    // Callers still waiting (on an unpack under way) learn that their install ended.
    for (const auto& [model, slot] : m_slots) {
        for (const auto& promise : slot.waiters)
            refuse(*promise);
    }
    m_slots.clear();
}

// Joins the install under way or starts one. Past the two early answers each caller becomes a
// waiter, but a joiner hears progress only with Joining::withProgress, while the caller that
// starts the install always does.
void ModelDownloader::Actor::ensure(Model model, const Progress& progress, Joining joining,
                                    const std::shared_ptr<QPromise<void>>& promise)
{
    if (m_stopped) {
        refuse(*promise);
        return;
    }
    if (isInstalled(model)) {
        progress(1.0);
        promise->finish();
        return;
    }
    Slot& slot = m_slots[model];
    slot.waiters.push_back(promise);
    // Only the first waiter starts the work: with two calls in a row the sizes are 1 and 2, so the
    // second just waits.
    const bool starts = slot.waiters.size() == 1;
    if (starts || joining == Joining::withProgress) {
        if (slot.lastFraction)
            progress(*slot.lastFraction);
        slot.listeners.push_back(progress);
    }
    // Comes last because install() can fail at once and erase the slot, after which the reference
    // above is dangling.
    if (starts)
        install(model);
}

// Never starts a download: with no slot the promise finishes without error, whether or not the
// model is installed.
void ModelDownloader::Actor::follow(Model model, const Progress& progress,
                                    const std::shared_ptr<QPromise<void>>& promise)
{
    if (!m_slots.contains(model)) {
        promise->finish();
        return;
    }
    ensure(model, progress, Joining::withProgress, promise);
}

void ModelDownloader::Actor::fetchFile(const ModelSource& source, const QString& target,
                                       const Progress& progress, const std::function<bool()>& isCancelled,
                                       const std::shared_ptr<QPromise<void>>& promise)
{
    if (m_stopped) {
        refuse(*promise);
        return;
    }
    const QDir folder = QFileInfo(target).dir();
    if (!QDir().mkpath(folder.path())) {
        promise->setException(std::make_exception_ptr(
            Failed(ModelDownloaderError::fileSystem(FileStep::createFolder, folder.path()))));
        promise->finish();
        return;
    }
    // Staged on the target's own file system, so placing it is a rename, not a second copy.
    const QString staged = folder.filePath(ModelPlacement::partName());
    ModelTransfer::start(network(), source, staged, m_options.limits, progress, orStopped(isCancelled),
                         [staged, target, promise](std::exception_ptr failure) {
                             // A failed placement is folded into the transfer's failure, so both
                             // kinds remove the staged file and answer the promise once.
                             if (!failure) {
                                 try {
                                     ModelPlacement::placeFile(staged, target);
                                 } catch (...) {
                                     failure = std::current_exception();
                                 }
                             }
                             if (failure) {
                                 QFile::remove(staged);
                                 promise->setException(failure);
                             }
                             promise->finish();
                         });
}

// Deletes a single-file model when the check against its source says no, and answers whether it
// did. Models that come as an archive answer false at once, because their source describes the
// archive and not the unpacked files.
void ModelDownloader::Actor::removeIfNotPinnedFile(Model model,
                                                   const std::shared_ptr<QPromise<bool>>& promise)
{
    const auto answer = [promise](bool removed) {
        promise->addResult(removed);
        promise->finish();
    };
    const bool singleFile =
        model == Model::whisperCpp || (model == Model::multilingual && !m_options.multilingualIsZipArchive);
    if (!singleFile || m_slots.contains(model)) {
        answer(false);
        return;
    }
    const QString path =
        model == Model::whisperCpp ? m_locations.whisperCppFile() : m_locations.multilingualModelFile();
    const ModelSource source = sourceOf(model);
    QFuture<std::optional<bool>> checking = QtConcurrent::run(
        &m_unpackPool, [path, source] { return ModelFileCheck::matchesPinned(path, source); });
    guarded(this, checking).then([=, this](const std::optional<bool>& matches) {
        // An install that began meanwhile owns the file now.
        const bool remove = matches == false && !m_slots.contains(model);
        // With no pinned hash `matches` is empty, which does not equal false, so the file stays.
        if (remove)
            QFile::remove(path);
        answer(remove);
    });
}

void ModelDownloader::Actor::publishedSource(const QUrl& url, const std::function<bool()>& isCancelled,
                                             const std::shared_ptr<QPromise<ModelSource>>& promise)
{
    if (m_stopped) {
        refuse(*promise);
        return;
    }
    HubFileFacts::lookUp(network(), url, m_options.limits, orStopped(isCancelled),
                         [promise](const ModelSource& source, std::exception_ptr failure) {
                             if (failure)
                                 promise->setException(failure);
                             else
                                 promise->addResult(source);
                             promise->finish();
                         });
}

// An empty `isCancelled` counts as never cancelled, so install() can pass {} and still end when
// the downloader stops. The result keeps `this`, so it must not be called after the actor is gone.
std::function<bool()> ModelDownloader::Actor::orStopped(const std::function<bool()>& isCancelled) const
{
    return [this, isCancelled] { return m_stopped || (isCancelled && isCancelled()); };
}

bool ModelDownloader::Actor::isInstalled(Model model) const
{
    switch (model) {
    case Model::multilingual:
        return m_locations.isMultilingualInstalled();
    case Model::russian:
        return m_locations.isRussianInstalled();
    case Model::whisperCpp:
        return m_locations.isWhisperCppInstalled();
    }
    return false;
}

void ModelDownloader::Actor::report(Model model, double fraction)
{
    const auto slot = m_slots.find(model);
    if (slot == m_slots.end())
        return;
    slot->second.lastFraction = fraction;
    for (const Progress& listener : slot->second.listeners)
        listener(fraction);
}

void ModelDownloader::Actor::install(Model model)
{
    // Beside the models, not in the system's temporary folder (often memory): placing the file
    // is a rename, and a download cut short by a kill is found at the next start.
    try {
        ModelPlacement::makeFolder(m_locations.modelsRoot());
    } catch (...) {
        finish(model, std::current_exception());
        return;
    }
    const QString temporary = QDir(m_locations.modelsRoot()).filePath(ModelPlacement::partName());
    const bool isArchive =
        model == Model::russian || (model == Model::multilingual && m_options.multilingualIsZipArchive);
    // Keeps the end of the scale for the work after the download. For an archive, half a download
    // reports 0.45 and a full one 0.9, then 0.93 as unpacking starts. A single file reports 0.5 at
    // half and 0.98 at most, so 1.0 is left for a model that passed its install test.
    const double downloadShare = isArchive ? 0.9 : 1.0;
    const double downloadCap = isArchive ? 0.9 : 0.98;
    const Progress downloadProgress = [=, this](double fraction) {
        report(model, std::min(downloadCap, downloadShare * fraction));
    };
    const auto done = [=, this](std::exception_ptr failure) {
        if (failure) {
            QFile::remove(temporary);
            finish(model, failure);
            return;
        }
        if (isArchive)
            report(model, 0.93);
        const ModelLocations locations = m_locations;
        const ModelArchive::Limits limits = m_options.archiveLimits;
        // The failure travels as the task's result, so the continuation handles a bad unpack and a
        // failed install test in the same way.
        QFuture<std::exception_ptr> unpacking = QtConcurrent::run(&m_unpackPool, [=]() -> std::exception_ptr {
            try {
                switch (model) {
                case Model::multilingual:
                    if (isArchive)
                        ModelPlacement::unpackMultilingual(locations, temporary, limits);
                    else
                        ModelPlacement::placeMultilingualFile(locations, temporary);
                    break;
                case Model::russian:
                    ModelPlacement::unpackRussian(locations, temporary, limits);
                    break;
                case Model::whisperCpp:
                    ModelPlacement::placeWhisperCpp(locations, temporary);
                    break;
                }
            } catch (...) {
                QFile::remove(temporary);
                return std::current_exception();
            }
            return nullptr;
        });
        guarded(this, unpacking).then([=, this](std::exception_ptr unpackFailure) {
            // Asks the same test as ensure(), so an install that reports success is one the next
            // ensure() accepts without a download.
            if (!unpackFailure && !isInstalled(model))
                unpackFailure = std::make_exception_ptr(Failed(incompleteError(model)));
            if (!unpackFailure)
                report(model, 1.0);
            finish(model, unpackFailure);
        });
    };
    ModelTransfer::start(network(), sourceOf(model), temporary, m_options.limits, downloadProgress,
                         orStopped({}), done);
}

// Made on first use, so that it belongs to the thread that runs the transfers and not to the one
// that constructed the actor.
QNetworkAccessManager& ModelDownloader::Actor::network()
{
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    return *m_network;
}

ModelDownloaderError ModelDownloader::Actor::incompleteError(Model model)
{
    switch (model) {
    case Model::multilingual:
        return ModelDownloaderError::own(ModelDownloaderError::multilingualIncomplete);
    case Model::russian:
        return ModelDownloaderError::own(ModelDownloaderError::russianIncomplete);
    case Model::whisperCpp:
        break;
    }
    return ModelDownloaderError::own(ModelDownloaderError::whisperCppIncomplete);
}

const ModelSource& ModelDownloader::Actor::sourceOf(Model model) const
{
    switch (model) {
    case Model::multilingual:
        return m_options.multilingual;
    case Model::russian:
        return m_options.russian;
    case Model::whisperCpp:
        break;
    }
    return m_options.whisperCpp;
}

// After stop() has cleared the slots, the lookup makes an empty slot that is erased again, so
// nobody is answered twice.
void ModelDownloader::Actor::finish(Model model, std::exception_ptr failure)
{
    const std::vector<std::shared_ptr<QPromise<void>>> waiters = std::move(m_slots[model].waiters);
    // Erased before the answers, because a waiter's continuation can run inside finish() and call
    // ensure() again: that call must start a new install, not join the ended one.
    m_slots.erase(model);
    for (const auto& promise : waiters) {
        if (failure)
            promise->setException(failure);
        promise->finish();
    }
}
