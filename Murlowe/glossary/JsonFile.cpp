#include "Murlowe/glossary/JsonFile.h"

#include "Murlowe/base/AtomicFile.h"
#include "Murlowe/base/JsonWriter.h"
#include "Murlowe/platform/SystemLog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

JsonFile::JsonFile(QString path) : m_path(std::move(path))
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
        m_moveAsideBeforeWrite = true;
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        m_moveAsideBeforeWrite = true;
        return std::nullopt;
    }
    return document.array();
}

void JsonFile::rejectContent()
{
    m_moveAsideBeforeWrite = true;
}

void JsonFile::write(const QJsonArray& array)
{
    if (std::exchange(m_moveAsideBeforeWrite, false))
        AtomicFile::moveAside(m_path);
    QString error;
    if (!AtomicFile::write(m_path, JsonWriter::write(array), &error))
        SystemLog::error(QStringLiteral("Murlowe glossary: saving %1 failed — %2")
                             .arg(QFileInfo(m_path).fileName(), error));
}
