#include "Murlowe/correction/LLMModelFile.h"

#include "Murlowe/base/AtomicFile.h"
#include "Murlowe/base/Failure.h"
#include "Murlowe/correction/LocalModelError.h"
#include "Murlowe/engines/HubFileFacts.h"
#include "Murlowe/engines/ModelDownloader.h"
#include "Murlowe/engines/ModelDownloaderError.h"
#include "Murlowe/engines/ModelFileCheck.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace {

[[noreturn]] void fail(LocalModelError::Code code, const QString& detail = {})
{
    throwFailure(LocalModelError{code, detail});
}

[[noreturn]] void failFetch(const FailureOf<ModelDownloaderError>& failure,
                            const std::function<bool()>& isCancelled)
{
    if (isCancelled())
        fail(LocalModelError::Code::cancelled);
    if (failure.error().domain() == QLatin1String(ModelDownloaderError::ownDomain) &&
        failure.error().code() == ModelDownloaderError::checksumMismatch)
        fail(LocalModelError::Code::checksumMismatch);
    fail(LocalModelError::Code::downloadFailed, failure.localizedDescription());
}

// What the hub published for the file, kept beside it: lines of address, SHA-256 and size.
QString publishedFactsPath(const QString& path)
{
    return path + QStringLiteral(".published");
}

std::optional<ModelSource> readPublishedFacts(const QString& path, const QUrl& url)
{
    QFile file(publishedFactsPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    if (lines.size() < 3 || QUrl(QString::fromUtf8(lines[0])) != url)
        return std::nullopt;
    return HubFileFacts::fromHeaders(url, lines[1], lines[2]);
}

// With no checksum in the build the file must be the one the hub publishes at a pinned revision;
// what it says is kept, so a later load checks the file without asking again.
ModelSource publishedSource(ModelDownloader& downloader, const QUrl& url, const QString& path,
                            const std::function<bool()>& isCancelled)
{
    if (!HubFileFacts::isRevisionPinned(url))
        fail(LocalModelError::Code::checksumMissing);
    if (const std::optional<ModelSource> kept = readPublishedFacts(path, url))
        return *kept;
    QFuture<ModelSource> lookUp = downloader.publishedSource(url, isCancelled);
    try {
        lookUp.waitForFinished();
    } catch (const FailureOf<ModelDownloaderError>& failure) {
        failFetch(failure, isCancelled);
    }
    if (lookUp.isCanceled() || lookUp.resultCount() == 0)
        fail(isCancelled() ? LocalModelError::Code::cancelled : LocalModelError::Code::downloadFailed);
    const ModelSource published = lookUp.result();
    const QByteArray facts =
        url.toEncoded() + '\n' + published.sha256 + '\n' + QByteArray::number(published.size) + '\n';
    AtomicFile::write(publishedFactsPath(path), facts);
    return published;
}

} // namespace

QString LLMModelFile::fileName(const QUrl& url)
{
    const QString name = url.fileName();
    return name.isEmpty() ? QStringLiteral("model.gguf") : name;
}

void LLMModelFile::ensure(ModelDownloader& downloader, const ModelSource& source, const QString& path,
                          const std::function<void(double)>& progress,
                          const std::function<bool()>& isCancelled)
{
    ModelSource checked = source;
    checked.sha256 = source.sha256.trimmed().toLower();
    // A pinned checksum wins over anything the hub says.
    if (checked.sha256.isEmpty())
        checked = publishedSource(downloader, source.url, path, isCancelled);
    const QByteArray& expected = checked.sha256;

    const QFileInfo existing(path);
    if (existing.exists()) {
        const bool sizeFits = checked.size < 0 || existing.size() == checked.size;
        const QByteArray actual = sizeFits ? ModelFileCheck::sha256Hex(path, isCancelled) : QByteArray();
        if (isCancelled())
            fail(LocalModelError::Code::cancelled);
        if (actual == expected) {
            progress(1.0);
            return;
        }
        QFile::remove(path);
    }

    // 1.0 means fetched and checked: while bytes still flow the fraction stays below it.
    QFuture<void> fetched = downloader.fetchFile(
        checked, path, [progress](double fraction) { progress(std::min(0.999, fraction)); }, isCancelled);
    try {
        fetched.waitForFinished();
    } catch (const FailureOf<ModelDownloaderError>& failure) {
        failFetch(failure, isCancelled);
    }
    // A downloader that goes away mid-transfer cancels it rather than failing it.
    if (fetched.isCanceled())
        fail(isCancelled() ? LocalModelError::Code::cancelled : LocalModelError::Code::downloadFailed);
    progress(1.0);
}
