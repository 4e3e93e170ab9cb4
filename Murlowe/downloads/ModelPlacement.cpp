/*
 * Turns a downloaded file or archive into an installed model, and clears up what an interrupted
 * install left. Archives are unpacked into a uniquely named staging folder, tested there and then
 * renamed into place, so a half-unpacked model does not stand under the real name. Single files
 * are tested first and then moved. Failures leave as exceptions made from a ModelDownloaderError,
 * and a download not yet used up is then the caller's to remove.
 */
#include "Murlowe/downloads/ModelPlacement.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/downloads/ModelDownloaderError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <optional>

namespace {

// The names our staged files and folders take: a prefix and a fresh UUID. Only these are ever
// cleared away as leftovers.
const QString kPartPrefix = QStringLiteral(".mlw-part-");
const QString kStagingPrefix = QStringLiteral(".mlw-staging-");
const QString kReplacedPrefix = QStringLiteral(".mlw-replaced-");

QString uniqueName(const QString& prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

using FileStep = ModelDownloaderError::FileStep;

[[noreturn]] void failFileSystem(FileStep step, const QString& path)
{
    throwFailure(ModelDownloaderError::fileSystem(step, QDir::toNativeSeparators(path)));
}

// Moves the unpacked `staged` folder to `target`, replacing an incomplete earlier one.
void placeFolder(const QString& staged, const QString& target)
{
    QDir parent = QFileInfo(target).dir();
    QString replaced;
    if (QFileInfo::exists(target)) {
        // Moved aside rather than deleted, so it can be put back if the next rename fails. It
        // cannot stay, as a rename onto a folder with content would fail.
        replaced = parent.filePath(uniqueName(kReplacedPrefix));
        if (!parent.rename(target, replaced))
            failFileSystem(FileStep::replaceFolder, target);
    }
    if (!parent.rename(staged, target)) {
        if (!replaced.isEmpty())
            parent.rename(replaced, target);
        failFileSystem(FileStep::moveIntoPlace, target);
    }
    // Deleted only once the new folder stands. If this is cut short, removeLeftovers() can find
    // the rest by its name.
    if (!replaced.isEmpty())
        QDir(replaced).removeRecursively();
}

// Removes a folder on every way out of the scope that made it.
class StagingFolder {
public:
    explicit StagingFolder(const QString& parent) : m_path(QDir(parent).filePath(uniqueName(kStagingPrefix)))
    {
        // If this throws, the destructor does not run, because the object was never complete.
        ModelPlacement::makeFolder(m_path);
    }
    // After a successful placeFolder() the model has moved out, and this removes only what is left
    // around it.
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

} // namespace

namespace ModelPlacement {

// Gives a new name on each call, so parallel downloads into one folder do not collide.
QString partName()
{
    return uniqueName(kPartPrefix);
}

// The names of running installs match as well, so call this only while none is under way. It looks
// in the data directory, its folders and the folders inside "Models", and no deeper.
void removeLeftovers(const ModelLocations& locations)
{
    // The lowercase 8-4-4-4-12 form that uniqueName() produces. The anchors in the patterns below
    // keep a name that merely contains it from matching.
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
            // A link to a folder is removed as a link, so what it points to is kept.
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

void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        failFileSystem(FileStep::createFolder, path);
}

void placeFile(const QString& source, const QString& target)
{
    // On POSIX a rename within one file system replaces an existing target in one step and copies
    // no data.
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return;
    // EXDEV means that source and target are on different file systems, the one error that copying
    // gets round.
    if (errno != EXDEV)
        failFileSystem(FileStep::moveIntoPlace, target);
    // Copied beside the target first, so that a copy cut short never has the target's name. The
    // last step is then a rename again.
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

void unpackMultilingual(const ModelLocations& locations, const QString& archive,
                        const ModelArchive::Limits& limits)
{
    makeFolder(locations.modelsRoot());
    StagingFolder staging(locations.modelsRoot());
    // 0 keeps the archive's own folder, which is looked for below under the current name and then
    // the former one.
    unpackInto(archive, staging.path(), 0, limits, ModelDownloaderError::unpackFailed);
    // The archive is no longer needed once unpacked, so its space is freed before the model is
    // tested.
    QFile::remove(archive);
    QString unpacked = staging.filePath(ModelLocations::multilingualDirName);
    if (!QFileInfo::exists(unpacked))
        unpacked = staging.filePath(ModelLocations::legacyMultilingualDirName);
    // Tested while still staged, so a throw here leaves an existing model folder untouched.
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
    // 1 drops the archive's top folder, whatever its name: top/tokens.txt lands as tokens.txt in
    // the folder made above.
    unpackInto(archive, unpacked, 1, limits, ModelDownloaderError::russianUnpackFailed);
    QFile::remove(archive);
    if (!ModelLocations::isRussianComplete(unpacked))
        throwFailure(ModelDownloaderError::own(ModelDownloaderError::russianIncomplete));
    placeFolder(unpacked, locations.russianFolder());
}

void placeMultilingualFile(const ModelLocations& locations, const QString& downloaded)
{
    makeFolder(locations.multilingualFolder());
    // On failure the file stays where it is, and the install that downloaded it removes it.
    if (!ModelLocations::hasWhisperModelHeader(downloaded))
        throwFailure(ModelDownloaderError::own(ModelDownloaderError::multilingualIncomplete));
    placeFile(downloaded, locations.multilingualModelFile());
}

void placeWhisperCpp(const ModelLocations& locations, const QString& downloaded)
{
    // The data directory and not "Models", because this model's file lies directly in it.
    makeFolder(locations.dataDirectory());
    if (!ModelLocations::hasWhisperModelHeader(downloaded))
        throwFailure(ModelDownloaderError::own(ModelDownloaderError::whisperCppIncomplete));
    placeFile(downloaded, locations.whisperCppFile());
}

} // namespace ModelPlacement
