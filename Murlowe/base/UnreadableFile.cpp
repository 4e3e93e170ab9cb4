/*
 * Keeps an unreadable file's data by moving the file aside, and tracks whether it still blocks
 * writing. The flag set by setAside is what clearForWrite reads, so a write must ask clearForWrite
 * first.
 */
#include "Murlowe/base/UnreadableFile.h"

#include "Murlowe/base/AtomicFile.h"
#include "Murlowe/platform/SystemLog.h"

#include <QFileInfo>

UnreadableFile::UnreadableFile(QString path) : m_path(std::move(path)) {}

void UnreadableFile::setAside(const QDateTime& now)
{
    const QString copy = AtomicFile::moveAside(m_path, now);
    m_inTheWay = copy.isEmpty();
    // An empty result means the move failed, so the kept location is the original path.
    m_keptAt = m_inTheWay ? m_path : copy;
    SystemLog::warning(m_inTheWay
                           ? QStringLiteral("Murlowe: %1 could not be read and could not be moved aside; "
                                            "it is left as it is, and nothing is saved over it")
                                 .arg(m_path)
                           : QStringLiteral("Murlowe: %1 could not be read; it is kept as %2")
                                 .arg(QFileInfo(m_path).fileName(), copy));
}

// Without an earlier failed move this returns true with no disk access. Otherwise each call tries
// again until the path is free.
bool UnreadableFile::clearForWrite(const QDateTime& now)
{
    // Gone meanwhile (the user moved it themselves), or out of the way now.
    if (m_inTheWay && (!QFileInfo::exists(m_path) || !AtomicFile::moveAside(m_path, now).isEmpty()))
        m_inTheWay = false;
    return !m_inTheWay;
}
