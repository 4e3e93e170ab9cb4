/*
 * Generates model fixtures on demand and keeps them on disk: cached() runs the generator only when
 * the file is absent, save() does the writing, and damaged() makes broken copies in memory.
 */
#include "tests/support/GeneratedModelFile.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace GeneratedModelFile {

bool save(const QString& filePath, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QSaveFile file(filePath);
    // Without commit() a QSaveFile leaves the target as it was, so a failed write puts no partial
    // file there.
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
           file.commit();
}

QString cached(const QString& name, const std::function<QByteArray()>& bytes)
{
    const QString filePath = QDir(TestEnvironment::fixtureCache()).filePath(name);
    if (!QFileInfo::exists(filePath) && !save(filePath, bytes()))
        return {};
    return filePath;
}

QByteArray damaged(const QByteArray& bytes, ModelDamage damage, qsizetype cutAt)
{
    switch (damage) {
    case ModelDamage::BadMagic:
        return QByteArray(bytes).replace(0, 4, "junk");
    case ModelDamage::Truncated:
        return bytes.left(cutAt);
    }
    return {};
}

} // namespace GeneratedModelFile
