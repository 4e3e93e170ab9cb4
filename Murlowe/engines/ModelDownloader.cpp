/*
 * Installs speech models by downloading each one to a temporary file, unpacking or checking it,
 * and renaming the result into place. The public calls make a promise and post the request to an
 * Actor on the downloader's own thread, which alone touches the slots and the network. The first
 * request for a model starts its install, and later ones only join the waiters in its slot. When
 * the transfer ends, a pool thread does the file work with its own copies of the locations and
 * limits, and hands success or an exception back to the Actor. The Actor tests the installed model
 * once more and settles every waiter.
 */
#include "Murlowe/engines/ModelDownloader.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/engines/ModelArchive.h"
#include "Murlowe/engines/ModelDownloaderError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent>
#include <cerrno>
#include <cstdio>
#include <map>

namespace {

using Failed = FailureOf<ModelDownloaderError>;

// The random UUID between prefix and suffix keeps concurrent installs, and leftovers of earlier
// runs, from meeting under one name.
QString uniqueName(const QString& prefix, const QString& suffix = {})
{
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces) + suffix;
}

[[noreturn]] void failFileSystem(const QString& what, const QString& path)
{
    throwFailure(ModelDownloaderError::fileSystem(QStringLiteral("%1: %2").arg(what, path)));
}

void makeFolder(const QString& path)
{
    // mkpath() also succeeds when the folder already exists, so callers need no test of their own.
    if (!QDir().mkpath(path))
        failFileSystem(QStringLiteral("Cannot create folder"), path);
}

// Puts `source` at `target` in one step, replacing what is there; a copy first when the two
// lie on different file systems, so a reader never sees a missing or half-written target.
void placeFile(const QString& source, const QString& target)
{
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return;
    // errno must be read before any other call can change it. EXDEV means the two paths lie on
    // different file systems, the one case a copy can solve; other errors end the install here.
    if (errno != EXDEV)
        failFileSystem(QStringLiteral("Cannot move the model into place"), target);
    // The copy goes into the target's own folder, so the second rename stays within one file
    // system and can again replace the target in one step.
    const QString sibling = QFileInfo(target).dir().filePath(uniqueName(QStringLiteral(".mlw-part-")));
    if (!QFile::copy(source, sibling)) {
        // A failed copy may leave part of the file behind under a name nothing else would look
        // for.
        QFile::remove(sibling);
        failFileSystem(QStringLiteral("Cannot copy the model into place"), target);
    }
    QFile::remove(source);
    if (std::rename(QFile::encodeName(sibling).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(sibling);
        failFileSystem(QStringLiteral("Cannot move the model into place"), target);
    }
}

// Moves the unpacked `staged` folder to `target`, replacing an incomplete earlier one.
void placeFolder(const QString& staged, const QString& target)
{
    QDir parent = QFileInfo(target).dir();
    QString replaced;
    // A rename cannot replace a folder that has contents, so the old one first steps aside under a
    // unique name in the same parent.
    if (QFileInfo::exists(target)) {
        replaced = parent.filePath(uniqueName(QStringLiteral(".mlw-replaced-")));
        if (!parent.rename(target, replaced))
            failFileSystem(QStringLiteral("Cannot replace the model folder"), target);
    }
    if (!parent.rename(staged, target)) {
        // The new folder did not arrive, so the earlier one gets its name back before the failure
        // is thrown.
        if (!replaced.isEmpty())
            parent.rename(replaced, target);
        failFileSystem(QStringLiteral("Cannot move the model into place"), target);
    }
    // The old folder is deleted only once the new one stands at the target. The result of the
    // deletion is ignored, because the install has succeeded by then.
    if (!replaced.isEmpty())
        QDir(replaced).removeRecursively();
}

// Removes a folder on every way out of the scope that made it.
class StagingFolder {
public:
    // The folder is made inside the given parent, so its contents can later be renamed to a place
    // on the same file system instead of being copied.
    explicit StagingFolder(const QString& parent)
        : m_path(QDir(parent).filePath(uniqueName(QStringLiteral(".mlw-staging-"))))
    {
        makeFolder(m_path);
    }
    // After a successful placeFolder() the model has already moved out, so this deletes only what
    // is left; after a throw it deletes the whole partial unpack.
    ~StagingFolder() { QDir(m_path).removeRecursively(); }
    // A copy would share the path, and whichever object died first would delete the folder under
    // the other.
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
    // The first two cases throw, so neither runs on into the next. An unreadable archive leaves
    // the switch and takes the caller's code, which tells the two archive models apart.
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

// Unpacks beside the final place, checks the model file, and only then touches the installed
// folder, so a bad archive leaves an earlier install as it was. Nothing is stripped, because the
// archive's own top folder is looked up by name afterwards.
void unpackMultilingual(const ModelLocations& locations, const QString& archive,
                        const ModelArchive::Limits& limits)
{
    makeFolder(locations.modelsRoot());
    StagingFolder staging(locations.modelsRoot());
    unpackInto(archive, staging.path(), 0, limits, ModelDownloaderError::unpackFailed);
    // The archive is no longer needed once unpacked. When unpacking throws instead, the handler in
    // install() removes it.
    QFile::remove(archive);
    // The top folder may carry either of two names; whichever is found, placeFolder() gives it the
    // one final name.
    QString unpacked = staging.filePath(ModelLocations::multilingualDirName);
    if (!QFileInfo::exists(unpacked))
        unpacked = staging.filePath(ModelLocations::legacyMultilingualDirName);
    if (!ModelLocations::hasWhisperModelHeader(
            QDir(unpacked).filePath(ModelLocations::multilingualModelFileName)))
        throwFailure(ModelDownloaderError::own(ModelDownloaderError::multilingualIncomplete));
    placeFolder(unpacked, locations.multilingualFolder());
}

// Works like unpackMultilingual(), but drops the archive's top folder, whatever its name: a member
// `top/tokens.txt` lands as `tokens.txt` in a folder made here.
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

// This model is a single plain file, so there is nothing to unpack. The header is tested before
// the move, so a download that is not a model cannot replace a working file.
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

    // Runs on the downloader's thread, so no other slot work can be under way. Each promise needs
    // finish() after setException(), or its future would not count as finished.
    ~Actor() override
    {
        // Callers still waiting learn that their install ended with the downloader.
        for (const auto& [model, slot] : m_slots) {
            for (const auto& promise : slot.waiters) {
                promise->setException(std::make_exception_ptr(Failed(ModelDownloaderError::network(
                    QNetworkReply::OperationCanceledError, QStringLiteral("Загрузка модели отменена.")))));
                promise->finish();
            }
        }
    }

    // Runs on the downloader's thread, which is why the slots need no lock. The disk is tested on
    // each call, so a model deleted while the program runs is installed again.
    void ensure(Model model, const Progress& progress, const std::shared_ptr<QPromise<void>>& promise)
    {
        if (isInstalled(model)) {
            progress(1.0);
            promise->finish();
            return;
        }
        Slot& slot = m_slots[model];
        slot.waiters.push_back(promise);
        // Only the first waiter starts an install. The slot must not be used after this call: if
        // the temporary file cannot be opened, the failure comes back at once and finish() has
        // already erased the slot.
        if (slot.waiters.size() == 1)
            install(model, progress);
    }

private:
    struct Slot {
        // Holds at least one promise from the start of an install until finish() takes them all;
        // the entry exists only for that time.
        std::vector<std::shared_ptr<QPromise<void>>> waiters;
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

    void install(Model model, const Progress& progress)
    {
        // The suffix is `.zip` for every model, the tar archive and the plain file included, so
        // the name says nothing about the format.
        const QString temporary =
            QDir::temp().filePath(uniqueName(QStringLiteral("mlw-model-"), QStringLiteral(".zip")));
        const bool isArchive = model != Model::whisperCpp;
        // The bar keeps room for the work after the transfer. Half a download shows 0.45 for an
        // archive and 0.5 for the plain file; a full one shows 0.9 or 0.98. Unpacking starts at
        // 0.93, and 1.0 is sent only after the final test.
        const double downloadShare = isArchive ? 0.9 : 1.0;
        const double downloadCap = isArchive ? 0.9 : 0.98;
        const Progress downloadProgress = [=](double fraction) {
            progress(std::min(downloadCap, downloadShare * fraction));
        };
        // The callback runs long after install() has returned, so it captures its values by copy.
        download(objectUrl(model), temporary, downloadProgress, [=, this](std::exception_ptr failure) {
            if (failure) {
                QFile::remove(temporary);
                finish(model, failure);
                return;
            }
            if (isArchive)
                progress(0.93);
            // The pool thread works on these copies and never reads the Actor's fields, since the
            // Actor may be destroyed while the file work is still running.
            const ModelLocations locations = m_locations;
            const ModelArchive::Limits limits = m_options.archiveLimits;
            // The failure is returned as a value rather than thrown, because a future that holds
            // an exception would skip the continuation below, and the waiters would never be
            // settled. That continuation runs on the Actor's thread, and not at all once the Actor
            // is gone.
            QtConcurrent::run(&m_unpackPool, [=]() -> std::exception_ptr {
                try {
                    switch (model) {
                    case Model::multilingual:
                        unpackMultilingual(locations, temporary, limits);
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
            }).then(this, [=, this](std::exception_ptr unpackFailure) {
                // The file work reported success, but the waiters are promised an installed model,
                // so the same test that ensure() uses has the last word.
                if (!unpackFailure && !isInstalled(model))
                    unpackFailure = std::make_exception_ptr(Failed(incompleteError(model)));
                if (!unpackFailure)
                    progress(1.0);
                finish(model, unpackFailure);
            });
        });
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

    // The keys are relative, so resolved() follows URL rules: a base path `/a/b/` gives
    // `/a/b/models/multilingual.zip`, while `/a/b` without the final slash loses `b` and gives
    // `/a/models/multilingual.zip`.
    QUrl objectUrl(Model model) const
    {
        switch (model) {
        case Model::multilingual:
            return m_options.serverBase.resolved(QUrl(modelArchiveKey));
        case Model::russian:
            return m_options.serverBase.resolved(QUrl(gigaAMArchiveKey));
        case Model::whisperCpp:
            break;
        }
        return m_options.serverBase.resolved(QUrl(whisperCppModelKey));
    }

    void finish(Model model, std::exception_ptr failure)
    {
        // The slot is emptied and erased before any promise is settled. A continuation on a
        // waiter's future may run right inside finish() and ask for the model again; it then finds
        // no old slot and can start a new install.
        const std::vector<std::shared_ptr<QPromise<void>>> waiters = std::move(m_slots[model].waiters);
        m_slots.erase(model);
        for (const auto& promise : waiters) {
            if (failure)
                promise->setException(failure);
            promise->finish();
        }
    }

    // Streams the body of a GET into `target`; `done` gets nothing or the failure.
    void download(const QUrl& url, const QString& target, const Progress& progress,
                  const std::function<void(std::exception_ptr)>& done)
    {
        // The handlers share ownership of the file, so it stays open after this method returns.
        auto file = std::make_shared<QFile>(target);
        // NewOnly refuses a path that already exists, so a transfer cannot write over another
        // file. This failure reaches `done` before download() returns.
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            done(std::make_exception_ptr(Failed(ModelDownloaderError::fileSystem(file->errorString()))));
            return;
        }
        // Created on first use, because a network manager belongs to the thread that makes it, and
        // the Actor's constructor still runs on the thread of whoever creates the downloader.
        if (!m_network)
            m_network = std::make_unique<QNetworkAccessManager>();
        QNetworkRequest request(url);
        // The body's length must be checkable against Content-Length, so no transfer encoding.
        request.setRawHeader("Accept-Encoding", "identity");
        QNetworkReply* reply = m_network->get(request);

        // As a child of the reply, the timer is deleted with it.
        auto inactivity = new QTimer(reply);
        inactivity->setSingleShot(true);
        inactivity->setInterval(m_options.inactivityTimeoutMs);
        // Both aborts would otherwise look like the same cancelled request, so these flags record
        // which one happened. Each is set before abort(), since that leads to the finished handler
        // that reads them.
        auto stalled = std::make_shared<bool>(false);
        auto writeFailed = std::make_shared<bool>(false);
        QObject::connect(inactivity, &QTimer::timeout, reply, [reply, stalled] {
            *stalled = true;
            reply->abort();
        });
        inactivity->start();

        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, file, inactivity, writeFailed] {
            // Every arrival restarts the clock, so the limit is on silence and not on the whole
            // transfer: with the default 60,000 ms an hour-long download passes as long as no gap
            // lasts a minute.
            inactivity->start();
            // The body of an error answer is not model data and must not reach the file; the
            // status itself is reported at the end.
            if (!isSuccessStatus(reply))
                return;
            const QByteArray chunk = reply->readAll();
            if (file->write(chunk) != chunk.size()) {
                *writeFailed = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [reply, progress](qint64 received, qint64 total) {
                             // Without a declared length Qt still reports the end as received/received.
                             const bool known = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
                             if (known && total > 0 && isSuccessStatus(reply))
                                 progress(static_cast<double>(received) / static_cast<double>(total));
                         });
        QObject::connect(reply, &QNetworkReply::finished, this, [=] {
            // The reply is still emitting its signal, so it cannot be deleted directly here.
            reply->deleteLater();
            inactivity->stop();
            // Fetches the bytes that arrived after the last readyRead.
            if (isSuccessStatus(reply))
                file->write(reply->readAll());
            // Flushing first brings out a late write error, such as a full disk, and makes the
            // size below include bytes that were still buffered.
            const bool closed = file->flush();
            const qint64 written = file->size();
            file->close();
            done(transferFailure(reply, *stalled, *writeFailed || !closed, written));
        });
    }

    static int statusCode(QNetworkReply* reply)
    {
        // Without an HTTP answer the attribute is empty and becomes 0, which transferFailure()
        // reads as no status.
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    static bool isSuccessStatus(QNetworkReply* reply)
    {
        const int status = statusCode(reply);
        return status >= 200 && status <= 299;
    }

    // The order decides which cause is reported. Our own aborts come first because they also leave
    // a network error on the reply; then come the HTTP status, the byte count and the general
    // network error. With 1000 bytes declared and 400 written, the result is truncated(400, 1000).
    // A null result means success.
    static std::exception_ptr transferFailure(QNetworkReply* reply, bool stalled, bool writeFailed,
                                              qint64 written)
    {
        auto fail = [](ModelDownloaderError error) {
            return std::make_exception_ptr(Failed(std::move(error)));
        };
        if (stalled)
            return fail(ModelDownloaderError::stalled());
        if (writeFailed)
            return fail(
                ModelDownloaderError::fileSystem(QStringLiteral("Cannot write the downloaded model")));
        const int status = statusCode(reply);
        if (status != 0 && !isSuccessStatus(reply))
            return fail(ModelDownloaderError::httpStatus(status));
        // A connection closed early is a network error too; the byte count says more.
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (status != 0 && declared.isValid() && written != declared.toLongLong())
            return fail(ModelDownloaderError::truncated(written, declared.toLongLong()));
        if (reply->error() != QNetworkReply::NoError)
            return fail(ModelDownloaderError::network(reply->error(), reply->errorString()));
        return nullptr;
    }

    ModelLocations m_locations;
    Options m_options;
    // Owned by the ModelDownloader, which must keep it alive longer than this object.
    QThreadPool& m_unpackPool;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::map<Model, Slot> m_slots;
};

ModelDownloader::ModelDownloader(ModelLocations locations) : ModelDownloader(std::move(locations), Options())
{
}

ModelDownloader::ModelDownloader(ModelLocations locations, Options options)
    : m_locations(std::move(locations))
{
    // One thread for each of the three models, so no unpack has to wait for another.
    m_unpackPool.setMaxThreadCount(3);
    m_thread.setObjectName(QStringLiteral("ModelDownloader"));
    m_actor = new Actor(m_locations, std::move(options), m_unpackPool);
    // The Actor has no parent, which moveToThread() requires. From here on it is reached only
    // through calls posted to its thread.
    m_actor->moveToThread(&m_thread);
    m_thread.start();
}

ModelDownloader::~ModelDownloader()
{
    // The Actor is deleted on its own thread, where its timers and network objects live, and this
    // thread waits for it. Destroying the downloader from that same thread would therefore
    // deadlock. File work already begun still runs to its end in the last step.
    QMetaObject::invokeMethod(
        m_actor, [actor = m_actor] { delete actor; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    m_unpackPool.waitForDone();
}

ModelDownloader& ModelDownloader::shared()
{
    // Created at the first call; the language makes that safe when several threads arrive
    // together.
    static ModelDownloader downloader(ModelLocations::current());
    return downloader;
}

QUrl ModelDownloader::defaultServerBase()
{
    return QUrl(QStringLiteral(MURLOWE_MODEL_SERVER));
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

QFuture<void> ModelDownloader::ensure(Model model, Progress progress)
{
    // A QPromise can only be moved, while the posted call and the slot need to copy their handle
    // to it, hence the shared pointer.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // From another thread this only queues the request, so the caller gets its future at once. An
    // empty callback becomes one that does nothing, so the Actor can call it without a test.
    QMetaObject::invokeMethod(m_actor, [actor = m_actor, model, progress = std::move(progress), promise] {
        actor->ensure(
            model, progress ? progress : [](double) {}, promise);
    });
    return future;
}
