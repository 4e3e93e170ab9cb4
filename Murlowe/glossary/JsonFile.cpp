#include "Murlowe/glossary/JsonFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

JsonFile::JsonFile(QString path) : m_path(std::move(path))
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
}

std::optional<QJsonArray> JsonFile::readArray()
{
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
    if (m_moveAsideBeforeWrite) {
        const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QFile::rename(m_path, m_path + QStringLiteral(".corrupt-") + stamp);
        m_moveAsideBeforeWrite = false;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(array).toJson(QJsonDocument::Indented));
    file.commit();
}
