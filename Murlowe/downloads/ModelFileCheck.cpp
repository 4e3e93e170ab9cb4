/*
 * Compares a file with the size and SHA-256 its source pins, testing the size first so that a
 * wrong length is refused without hashing.
 */
#include "Murlowe/downloads/ModelFileCheck.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace {

// 4 MiB per read, so a large model is never held in memory whole.
constexpr qint64 kHashChunkBytes = 4 << 20;

} // namespace

namespace ModelFileCheck {

QByteArray sha256Hex(const QString& path, const std::function<bool()>& isCancelled)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        if (isCancelled && isCancelled())
            return {};
        const QByteArray chunk = file.read(kHashChunkBytes);
        // Without this, a read error short of the end could keep the loop running.
        if (chunk.isEmpty() && file.error() != QFile::NoError)
            return {};
        hash.addData(chunk);
    }
    return hash.result().toHex();
}

std::optional<bool> matchesPinned(const QString& path, const ModelSource& source)
{
    const QByteArray expected = source.sha256.trimmed().toLower();
    if (expected.isEmpty())
        return std::nullopt;
    const QFileInfo file(path);
    // A negative pinned size switches the size test off.
    if (!file.isFile() || (source.size >= 0 && file.size() != source.size))
        return false;
    return sha256Hex(path) == expected;
}

} // namespace ModelFileCheck
