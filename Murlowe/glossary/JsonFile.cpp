/*
 * Loads one JSON array from disk and writes it back whole. Content that cannot be opened, parsed
 * or used as an array goes through m_unreadable, and write() gives up unless clearForWrite()
 * agrees, so a failed load is not followed by a blind overwrite. Readers get an absent value for a
 * missing file and an unusable one alike.
 */
#include "Murlowe/glossary/JsonFile.h"

#include "Murlowe/base/AtomicFile.h"
#include "Murlowe/base/JsonWriter.h"
#include "Murlowe/platform/SystemLog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

// m_unreadable is initialized from m_path, so m_path must stay declared before it in the class.
JsonFile::JsonFile(QString path) : m_path(std::move(path)), m_unreadable(m_path)
{
    AtomicFile::ensurePrivateFolder(QFileInfo(m_path).absolutePath());
}

std::optional<QJsonArray> JsonFile::readArray()
{
    AtomicFile::removeStaleCopies(m_path);
    QFile file(m_path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        m_unreadable.setAside();
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        m_unreadable.setAside();
        return std::nullopt;
    }
    return document.array();
}

void JsonFile::rejectContent()
{
    m_unreadable.setAside();
}

void JsonFile::write(const QJsonArray& array)
{
    const QString name = QFileInfo(m_path).fileName();
    if (!m_unreadable.clearForWrite()) {
        SystemLog::error(
            QStringLiteral("Murlowe glossary: saving %1 failed — the unreadable file is still in the way")
                .arg(name));
        return;
    }
    QString error;
    if (!AtomicFile::write(m_path, JsonWriter::write(array), &error))
        SystemLog::error(QStringLiteral("Murlowe glossary: saving %1 failed — %2").arg(name, error));
}
