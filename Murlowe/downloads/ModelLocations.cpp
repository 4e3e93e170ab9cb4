/*
 * Maps one data directory to the paths of the models and tests on the disk whether they count as
 * installed. The multilingual and Russian models have folders under "Models", while the
 * whisper.cpp file lies in the data directory itself. Nothing about the disk is cached, so an
 * answer holds only for the moment it was given.
 */
#include "Murlowe/downloads/ModelLocations.h"

#include "Murlowe/base/ConfigStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

const QStringList& ModelLocations::russianFileNames()
{
    static const QStringList names = {QStringLiteral("encoder.int8.onnx"), QStringLiteral("decoder.onnx"),
                                      QStringLiteral("joiner.onnx"), QStringLiteral("tokens.txt")};
    return names;
}

QString ModelLocations::modelsRoot() const
{
    return QDir(m_dataDirectory).filePath(QStringLiteral("Models"));
}

QString ModelLocations::multilingualFolder() const
{
    return QDir(modelsRoot()).filePath(multilingualDirName);
}

QString ModelLocations::multilingualModelFile() const
{
    return QDir(multilingualFolder()).filePath(multilingualModelFileName);
}

QString ModelLocations::russianFolder() const
{
    return QDir(modelsRoot()).filePath(russianDirName);
}

QString ModelLocations::whisperCppFile() const
{
    return QDir(m_dataDirectory).filePath(whisperCppFileName);
}

bool ModelLocations::isMultilingualInstalled() const
{
    return hasWhisperModelHeader(multilingualModelFile());
}

bool ModelLocations::isRussianInstalled() const
{
    return isRussianComplete(russianFolder());
}

bool ModelLocations::isWhisperCppInstalled() const
{
    return hasWhisperModelHeader(whisperCppFile());
}

// False also when the file is missing or cannot be opened, so it serves as the existence test too.
bool ModelLocations::hasWhisperModelHeader(const QString& filePath)
{
    constexpr quint32 kGgmlMagic = 0x67676d6c;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    // The size is tested first, since a file under four bytes leaves too little to decode. The
    // bytes on disk run 6c 6d 67 67.
    return head.size() == 4 && qFromLittleEndian<quint32>(head.constData()) == kGgmlMagic;
}

// One missing name of the four fails the folder; the contents are not read.
bool ModelLocations::isRussianComplete(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : russianFileNames()) {
        if (!QFileInfo::exists(dir.filePath(name)))
            return false;
    }
    return true;
}

void ModelLocations::migrateLegacyFolders() const
{
    const QDir root(modelsRoot());
    const std::pair<QString, QString> renames[] = {{legacyMultilingualDirName, multilingualDirName},
                                                   {legacyRussianDirName, russianDirName}};
    for (const auto& [former, currentName] : renames) {
        // With both folders present the current one is used and the former stays as it is. After a
        // successful rename, a second run finds nothing to do.
        if (!QFileInfo::exists(root.filePath(former)) || QFileInfo::exists(root.filePath(currentName)))
            continue;
        QDir(root).rename(former, currentName);
    }
}

ModelLocations ModelLocations::current()
{
    return ModelLocations(ConfigStore::directory());
}
