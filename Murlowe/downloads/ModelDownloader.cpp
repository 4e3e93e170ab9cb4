#include "Murlowe/downloads/ModelDownloader.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/base/GuardedFuture.h"
#include "Murlowe/base/SharedInstance.h"
#include "Murlowe/downloads/HubFileFacts.h"
#include "Murlowe/downloads/ModelDownloaderError.h"
#include "Murlowe/downloads/ModelFileCheck.h"
#include "Murlowe/platform/ModelArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QRegularExpression>
#include <QUuid>
#include <QtConcurrent>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>

namespace {

using Failed = FailureOf<ModelDownloaderError>;

// The names our staged files and folders take: a prefix and a fresh UUID. Only these are ever
// cleared away as leftovers.
const QString kPartPrefix = QStringLiteral(".mlw-part-");
const QString kStagingPrefix = QStringLiteral(".mlw-staging-");
const QString kReplacedPrefix = QStringLiteral(".mlw-replaced-");

QString uniqueName(const QString& prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// What a run that was killed may have left: staged downloads and unpacked folders in the data
// directory, below "Models" and in the folders directly under either (where fetched files are
// staged beside their target), and the downloads of earlier builds in the temporary folder.
void removeLeftovers(const ModelLocations& locations)
{
    const QString uuid = QStringLiteral("[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}");
    static const QRegularExpression ours(QStringLiteral("^(%1|%2|%3)%4$")
                                             .arg(QRegularExpression::escape(kPartPrefix),
                                                  QRegularExpression::escape(kStagingPrefix),
                                                  QRegularExpression::escape(kReplacedPrefix), uuid));
    static const QRegularExpression earlier(QStringLiteral("^mlw-model-%1\\.zip$").arg(uuid));
    const auto clear = [](const QDir& folder, const QRegularExpression& names) {
        const QFileInfoList entries =
            folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries) {
            if (!names.match(entry.fileName()).hasMatch())
                continue;
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    };
    // "Models" is one of the data directory's folders.
    QList<QDir> folders{QDir(locations.dataDirectory())};
    for (const QString& parent : {locations.dataDirectory(), locations.modelsRoot()}) {
        const QDir top(parent);
        for (const QString& child : top.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            folders.append(QDir(top.filePath(child)));
    }
    for (const QDir& folder : folders)
        clear(folder, ours);
    clear(QDir::temp(), earlier);
}

using FileStep = ModelDownloaderError::FileStep;

[[noreturn]] void failFileSystem(FileStep step, const QString& path)
{
    throwFailure(ModelDownloaderError::fileSystem(step, QDir::toNativeSeparators(path)));
}

void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        failFileSystem(FileStep::createFolder, path);
}

// Puts `source` at `target` in one step, replacing what is there; a copy first when the two
// lie on different file systems, so a reader never sees a missing or half-written target.
void placeFile(const QString& source, const QString& target)
{
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return;
    if (errno != EXDEV)
        failFileSystem(FileStep::moveIntoPlace, target);
    const QString sibling = QFileInfo(target).dir().filePath(uniqueName(kPartPrefix));
    if (!QFile::copy(source, sibling)) {
        QFile::remove(sibling);
        failFileSystem(FileStep::copyIntoPlace, target);
    }
    QFile::remove(source);
    if (std::rename(QFile::encodeName(sibling).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(sibling);
        failFileSystem(FileStep::moveIntoPlace, target);
    }
}

// Moves the unpacked `staged` folder to `target`, replacing an incomplete earlier one.
void placeFolder(const QString& staged, const QString& target)
{
    QDir parent = QFileInfo(target).dir();
    QString replaced;
    if (QFileInfo::exists(target)) {
        replaced = parent.filePath(uniqueName(kReplacedPrefix));
        if (!parent.rename(target, replaced))
            failFileSystem(FileStep::replaceFolder, target);
    }
    if (!parent.rename(staged, target)) {
        if (!replaced.isEmpty())
            parent.rename(replaced, target);
        failFileSystem(FileStep::moveIntoPlace, target);
    }
    if (!replaced.isEmpty())
        QDir(replaced).removeRecursively();
}

// Removes a folder on every way out of the scope that made it.
class StagingFolder {
public:
    explicit StagingFolder(const QString& parent) : m_path(QDir(parent).filePath(uniqueName(kStagingPrefix)))
    {
        makeFolder(m_path);
    }
    ~StagingFolder() { QDir(m_path).removeRecursively(); }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    QString filePath(const QString& name) const { return QDir(m_path).filePath(name); }
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// A size or space refusal has its own error; anything else is the model's unpack failure.
void unpackInto(const QString& archive, const QString& destination, int stripComponents,
                const ModelArchive::Limits& limits, ModelDownloaderError::Code otherwise)
{
    const std::optional<ModelArchive::Failure> failure =
        ModelArchive::extractWithin(archive, destination, stripComponents, limits);
    if (!failure)
        return;
    switch (failure->kind) {
    case ModelArchive::Failure::Kind::tooLarge:
        throwFailure(ModelDownloaderError::own(ModelDownloaderError::archiveTooLarge, failure->detail));
    case ModelArchive::Failure::Kind::notEnoughSpace:
        throwFailure(ModelDownloaderError::own(ModelDownloaderError::notEnoughSpace, failure->detail));
    case ModelArchive::Failure::Kind::unreadable:
        break;
    }
    throwFailure(ModelDownloaderError::own(otherwise, failure->detail));
}

void unpackMultilingual(const ModelLocations& locations, const QString& archive,
                        const ModelArchive::Limits& limits)
{
    makeFolder(locations.modelsRoot());
    StagingFolder staging(locations.modelsRoot());
    unpackInto(archive, staging.path(), 0, limits, ModelDownloaderError::unpackFailed);
    QFile::remove(archive);
    QString unpacked = staging.filePath(ModelLocations::multilingualDirName);
    if (!QFileInfo::exists(unpacked))
        unpacked = staging.filePath(ModelLocations::legacyMultilingualDirName);
    if (!ModelLocations::hasWhisperModelHeader(
            QDir(unpacked).filePath(ModelLocations::multilingualModelFileName)))
        throwFailure(ModelDownloaderError::own(ModelDownloaderError::multilingualIncomplete));
    placeFolder(unpacked, locations.multilingualFolder());
}

void unpackRussian(const ModelLocations& locations, const QString& archive,
                   const ModelArchive::Limits& limits)
{
    makeFolder(locations.modelsRoot());
    StagingFolder staging(locations.modelsRoot());
    const QString unpacked = staging.filePath(ModelLocations::russianDirName);
    makeFolder(unpacked);
    unpackInto(archive, unpacked, 1, limits, ModelDownloaderError::russianUnpackFailed);
    QFile::remove(archive);
    if (!ModelLocations::isRussianComplete(unpacked))
        throwFailure(ModelDownloaderError::own(ModelDownloaderError::russianIncomplete));
    placeFolder(unpacked, locations.russianFolder());
}

void placeMultilingualFile(const ModelLocations& locations, const QString& downloaded)
{
    makeFolder(locations.multilingualFolder());
    if (!ModelLocations::hasWhisperModelHeader(downloaded))
        throwFailure(ModelDownloaderError::own(ModelDownloaderError::multilingualIncomplete));
    placeFile(downloaded, locations.multilingualModelFile());
}

void placeWhisperCpp(const ModelLocations& locations, const QString& downloaded)
{
    makeFolder(locations.dataDirectory());
    if (!ModelLocations::hasWhisperModelHeader(downloaded))
        throwFailure(ModelDownloaderError::own(ModelDownloaderError::whisperCppIncomplete));
    placeFile(downloaded, locations.whisperCppFile());
}

} // namespace

// The downloader's own thread: the install test, the slots and the transfers.
class ModelDownloader::Actor : public QObject {
public:
    Actor(ModelLocations locations, Options options, QThreadPool& unpackPool)
        : m_locations(std::move(locations)), m_options(std::move(options)), m_unpackPool(unpackPool)
    {
    }

    ~Actor() override { stop(); }

    void stop()
    {
        m_stopped = true;
        // An aborted transfer ends as any other, failed as cancelled, removing what it wrote.
        if (m_network) {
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

    void ensure(Model model, const Progress& progress, Joining joining,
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
        const bool starts = slot.waiters.size() == 1;
        if (starts || joining == Joining::withProgress) {
            if (slot.lastFraction)
                progress(*slot.lastFraction);
            slot.listeners.push_back(progress);
        }
        if (starts)
            install(model);
    }

    void follow(Model model, const Progress& progress, const std::shared_ptr<QPromise<void>>& promise)
    {
        if (!m_slots.contains(model)) {
            promise->finish();
            return;
        }
        ensure(model, progress, Joining::withProgress, promise);
    }

    void fetchFile(const ModelSource& source, const QString& target, const Progress& progress,
                   const std::function<bool()>& isCancelled, const std::shared_ptr<QPromise<void>>& promise)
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
        const QString staged = folder.filePath(uniqueName(kPartPrefix));
        ModelTransfer::start(network(), source, staged, m_options.limits, progress, orStopped(isCancelled),
                             [staged, target, promise](std::exception_ptr failure) {
                                 if (!failure) {
                                     try {
                                         placeFile(staged, target);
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

    void removeIfNotPinnedFile(Model model, const std::shared_ptr<QPromise<bool>>& promise)
    {
        const auto answer = [promise](bool removed) {
            promise->addResult(removed);
            promise->finish();
        };
        const bool singleFile = model == Model::whisperCpp ||
                                (model == Model::multilingual && !m_options.multilingualIsZipArchive);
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
            if (remove)
                QFile::remove(path);
            answer(remove);
        });
    }

    void publishedSource(const QUrl& url, const std::function<bool()>& isCancelled,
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

private:
    template <typename T> static void refuse(QPromise<T>& promise)
    {
        promise.setException(std::make_exception_ptr(Failed(ModelDownloaderError::cancelled())));
        promise.finish();
    }

    // A caller's own cancellation, or the downloader stopping. Asked on this thread only.
    std::function<bool()> orStopped(const std::function<bool()>& isCancelled) const
    {
        return [this, isCancelled] { return m_stopped || (isCancelled && isCancelled()); };
    }

    struct Slot {
        std::vector<std::shared_ptr<QPromise<void>>> waiters;
        std::vector<Progress> listeners;
        std::optional<double> lastFraction;
    };

    bool isInstalled(Model model) const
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

    // Called on this thread only, while the install of `model` runs.
    void report(Model model, double fraction)
    {
        const auto slot = m_slots.find(model);
        if (slot == m_slots.end())
            return;
        slot->second.lastFraction = fraction;
        for (const Progress& listener : slot->second.listeners)
            listener(fraction);
    }

    void install(Model model)
    {
        // Beside the models, not in the system's temporary folder (often memory): placing the file
        // is a rename, and a download cut short by a kill is found at the next start.
        try {
            makeFolder(m_locations.modelsRoot());
        } catch (...) {
            finish(model, std::current_exception());
            return;
        }
        const QString temporary = QDir(m_locations.modelsRoot()).filePath(uniqueName(kPartPrefix));
        const bool isArchive =
            model == Model::russian || (model == Model::multilingual && m_options.multilingualIsZipArchive);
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
            QFuture<std::exception_ptr> unpacking =
                QtConcurrent::run(&m_unpackPool, [=]() -> std::exception_ptr {
                    try {
                        switch (model) {
                        case Model::multilingual:
                            if (isArchive)
                                unpackMultilingual(locations, temporary, limits);
                            else
                                placeMultilingualFile(locations, temporary);
                            break;
                        case Model::russian:
                            unpackRussian(locations, temporary, limits);
                            break;
                        case Model::whisperCpp:
                            placeWhisperCpp(locations, temporary);
                            break;
                        }
                    } catch (...) {
                        QFile::remove(temporary);
                        return std::current_exception();
                    }
                    return nullptr;
                });
            guarded(this, unpacking).then([=, this](std::exception_ptr unpackFailure) {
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

    QNetworkAccessManager& network()
    {
        if (!m_network)
            m_network = std::make_unique<QNetworkAccessManager>();
        return *m_network;
    }

    static ModelDownloaderError incompleteError(Model model)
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

    const ModelSource& sourceOf(Model model) const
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

    void finish(Model model, std::exception_ptr failure)
    {
        const std::vector<std::shared_ptr<QPromise<void>>> waiters = std::move(m_slots[model].waiters);
        m_slots.erase(model);
        for (const auto& promise : waiters) {
            if (failure)
                promise->setException(failure);
            promise->finish();
        }
    }

    ModelLocations m_locations;
    Options m_options;
    QThreadPool& m_unpackPool;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::map<Model, Slot> m_slots;
    bool m_stopped = false;
};

ModelDownloader::ModelDownloader(ModelLocations locations)
    : ModelDownloader(std::move(locations), Options::defaults())
{
}

ModelDownloader::ModelDownloader(ModelLocations locations, Options options)
    : m_locations(std::move(locations)), m_actor(QStringLiteral("ModelDownloader"), [&] {
          return std::make_unique<Actor>(m_locations, std::move(options), m_unpackPool);
      })
{
    m_unpackPool.setMaxThreadCount(3);
    // One downloader per run, made at the start: what it finds of ours is from a run that ended
    // mid-install. Posted first, it runs before any install this run asks for.
    m_actor.post([locations = m_locations](Actor&) { removeLeftovers(locations); });
}

// The actor goes first (its waiters learn that their install ended), then the pool finishes the
// unpacking under way.
ModelDownloader::~ModelDownloader() = default;

void ModelDownloader::stop()
{
    m_actor.run([this] { m_actor.worker().stop(); });
}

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

QFuture<void> ModelDownloader::fetchFile(const ModelSource& source, const QString& target, Progress progress,
                                         std::function<bool()> isCancelled)
{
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
    auto promise = std::make_shared<QPromise<ModelSource>>();
    promise->start();
    QFuture<ModelSource> future = promise->future();
    m_actor.post([url, isCancelled = std::move(isCancelled), promise](Actor& actor) {
        actor.publishedSource(url, isCancelled, promise);
    });
    return future;
}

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

QFuture<bool> ModelDownloader::removeIfNotPinnedFile(Model model)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    m_actor.post([model, promise](Actor& actor) { actor.removeIfNotPinnedFile(model, promise); });
    return future;
}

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
