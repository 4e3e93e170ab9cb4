#include "Murlowe/correction/LLMModelFile.h"

#include "Murlowe/base/AtomicFile.h"
#include "Murlowe/base/Failure.h"
#include "Murlowe/base/JsonReader.h"
#include "Murlowe/base/JsonWriter.h"
#include "Murlowe/correction/LocalModelError.h"
#include "Murlowe/downloads/HubFileFacts.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/downloads/ModelDownloaderError.h"
#include "Murlowe/downloads/ModelFileCheck.h"
#include "Murlowe/platform/SystemLog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

// The records beside the model only spare work: one not written costs a question or a reading of
// the file at the next load, and is said once.
void keepRecord(const QString& path, const QByteArray& bytes)
{
    QString why;
    if (!AtomicFile::write(path, bytes, &why))
        SystemLog::warningOnce(QStringLiteral("Murlowe: %1 not written — %2").arg(path, why));
}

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
    keepRecord(publishedFactsPath(path), facts);
    return published;
}

// What was known of the file when it was last read in full: its size and modification time (to
// the nanosecond), which no write leaves as they were, and the SHA-256 it had then.
struct CheckedFile {
    qint64 size = -1;
    QString modified;
    QByteArray sha256;

    bool operator==(const CheckedFile&) const = default;
};

// Kept beside the file, so a load that finds both unchanged need not read gigabytes again.
QString checkedRecordPath(const QString& path)
{
    return path + QStringLiteral(".checked");
}

std::optional<CheckedFile> currentFacts(const QString& path, const QByteArray& sha256)
{
    const std::filesystem::path file(QFile::encodeName(path).toStdString());
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        return std::nullopt;
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    return CheckedFile{static_cast<qint64>(size), QString::number(modified.time_since_epoch().count()),
                       sha256};
}

std::optional<CheckedFile> readCheckedRecord(const QString& path)
{
    QFile file(checkedRecordPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(4096));
    JsonReader reader(document.object());
    CheckedFile record;
    record.modified = reader.requiredString(QStringLiteral("modified"));
    record.sha256 = reader.requiredString(QStringLiteral("sha256")).toLatin1();
    const QJsonValue size = reader.object().value(QStringLiteral("size"));
    if (!document.isObject() || !reader.ok() || !size.isDouble())
        return std::nullopt;
    record.size = size.toInteger(-1);
    return record;
}

// Best effort: without the record the next load only reads the file once more.
void writeCheckedRecord(const QString& path, const QByteArray& sha256)
{
    const std::optional<CheckedFile> facts = currentFacts(path, sha256);
    if (!facts)
        return;
    const QJsonObject record{{QStringLiteral("size"), facts->size},
                             {QStringLiteral("modified"), facts->modified},
                             {QStringLiteral("sha256"), QString::fromLatin1(facts->sha256)}};
    keepRecord(checkedRecordPath(path), JsonWriter::write(record));
}

bool isVouchedFor(const QString& path, const QByteArray& sha256)
{
    const std::optional<CheckedFile> record = readCheckedRecord(path);
    return record && record == currentFacts(path, sha256);
}

} // namespace

QString LLMModelFile::fileName(const QUrl& url)
{
    const QString name = url.fileName();
    return name.isEmpty() ? QStringLiteral("model.gguf") : name;
}

void LLMModelFile::ensure(ModelDownloader& downloader, const ModelSource& source, const QString& path,
                          const std::function<void(double)>& progress,
                          const std::function<bool()>& isCancelled, const Hasher& hash)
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
        if (sizeFits && isVouchedFor(path, expected)) {
            progress(1.0);
            return;
        }
        const QByteArray actual = sizeFits ? hash(path, isCancelled) : QByteArray();
        if (isCancelled())
            fail(LocalModelError::Code::cancelled);
        if (actual == expected) {
            writeCheckedRecord(path, expected);
            progress(1.0);
            return;
        }
        QFile::remove(path);
        QFile::remove(checkedRecordPath(path));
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
    // The transfer hashed every byte it wrote: that was the file's full check.
    writeCheckedRecord(path, expected);
    progress(1.0);
}
