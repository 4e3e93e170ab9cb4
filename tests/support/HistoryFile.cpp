/*
 * Reads a JSON array and returns each entry's "text" in file order; an entry without one gives an
 * empty string.
 */
#include "tests/support/HistoryFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

QStringList HistoryFile::texts(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array())
        texts.append(entry[QLatin1String("text")].toString());
    return texts;
}
