/*
 * Keeps the settings in one JSON file and never lets an unusable file be overwritten before it is
 * moved aside. Loading and saving share readFile() as the test of usability, so both agree on
 * which files must be kept.
 */
#include "Murlowe/base/ConfigStore.h"

#include "Murlowe/base/AtomicFile.h"
#include "Murlowe/base/JsonWriter.h"
#include "Murlowe/base/UnreadableFile.h"
#include "Murlowe/platform/SystemLog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

namespace ConfigStore {
namespace {

std::optional<ConfigData> readFile()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Broken JSON gives a null document, which is no object either, so one check covers both.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    return ConfigData::fromJson(document.object());
}

} // namespace

QString directory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Murlowe");
}

QString filePath()
{
    return directory() + QStringLiteral("/config.json");
}

bool exists()
{
    return QFileInfo::exists(filePath());
}

ConfigData load(std::optional<QString>* keptAside)
{
    AtomicFile::removeStaleCopies(filePath());
    if (std::optional<ConfigData> stored = readFile())
        return *stored;
    // Tells an unusable file from a missing one: a first launch has nothing to keep and leaves
    // `keptAside` untouched.
    if (QFileInfo::exists(filePath())) {
        UnreadableFile unreadable(filePath());
        unreadable.setAside();
        if (keptAside != nullptr)
            *keptAside = unreadable.keptAt();
    }
    return ConfigData::defaults();
}

bool ensureDirectory()
{
    return AtomicFile::ensurePrivateFolder(directory());
}

void save(const ConfigData& config)
{
    const auto logFailure = [](const QString& why) {
        SystemLog::error(QStringLiteral("Murlowe: не удалось сохранить конфиг — ") + why);
    };
    if (!ensureDirectory()) {
        logFailure(QStringLiteral("cannot create ") + directory());
        return;
    }
    // The file is read again because it may have changed since load(). This must precede the
    // write, which would replace the only copy.
    if (QFileInfo(filePath()).isFile() && !readFile() && AtomicFile::moveAside(filePath()).isEmpty()) {
        logFailure(QStringLiteral("the unreadable ") + filePath() + QStringLiteral(" cannot be moved aside"));
        return;
    }
    QString error;
    if (!AtomicFile::write(filePath(), JsonWriter::write(config.toJson()), &error))
        logFailure(error);
}

} // namespace ConfigStore
