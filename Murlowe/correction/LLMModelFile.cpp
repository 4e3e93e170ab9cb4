#include "Murlowe/correction/LLMModelFile.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/correction/LocalModelError.h"
#include "Murlowe/engines/ModelDownloader.h"
#include "Murlowe/engines/ModelDownloaderError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

constexpr qint64 kHashChunkBytes = 4 << 20;

[[noreturn]] void fail(LocalModelError::Code code, const QString& detail = {})
{
    throwFailure(LocalModelError{code, detail});
}

// Null when cancelled or unreadable.
QByteArray sha256Of(const QString& path, const std::function<bool()>& isCancelled)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        if (isCancelled())
            return {};
        const QByteArray chunk = file.read(kHashChunkBytes);
        if (chunk.isEmpty() && file.error() != QFile::NoError)
            return {};
        hash.addData(chunk);
    }
    return hash.result().toHex();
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
    const QByteArray expected = source.sha256.trimmed().toLower();
    if (expected.isEmpty())
        fail(LocalModelError::Code::checksumMissing);

    const QFileInfo existing(path);
    if (existing.exists()) {
        const bool sizeFits = source.size < 0 || existing.size() == source.size;
        const QByteArray actual = sizeFits ? sha256Of(path, isCancelled) : QByteArray();
        if (isCancelled())
            fail(LocalModelError::Code::cancelled);
        if (actual == expected) {
            progress(1.0);
            return;
        }
        QFile::remove(path);
    }

    ModelSource checked = source;
    checked.sha256 = expected;
    // 1.0 means fetched and checked: while bytes still flow the fraction stays below it.
    QFuture<void> fetched = downloader.fetchFile(
        checked, path, [progress](double fraction) { progress(std::min(0.999, fraction)); }, isCancelled);
    try {
        fetched.waitForFinished();
    } catch (const FailureOf<ModelDownloaderError>& failure) {
        if (isCancelled())
            fail(LocalModelError::Code::cancelled);
        if (failure.error().domain() == QLatin1String(ModelDownloaderError::ownDomain) &&
            failure.error().code() == ModelDownloaderError::checksumMismatch)
            fail(LocalModelError::Code::checksumMismatch);
        fail(LocalModelError::Code::downloadFailed, failure.localizedDescription());
    }
    // A downloader that goes away mid-transfer cancels it rather than failing it.
    if (fetched.isCanceled())
        fail(isCancelled() ? LocalModelError::Code::cancelled : LocalModelError::Code::downloadFailed);
    progress(1.0);
}
