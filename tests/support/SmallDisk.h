#pragma once

#include <QString>
#include <QTemporaryDir>

// A file system of its own, `bytes` large, at a temporary folder: a tmpfs mounted there for as long
// as this lives. Mounting takes root (or a user namespace's); without it missing() says so.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Why no disk could be mounted, or empty.
    QString missing() const { return m_missing; }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
    QString m_missing;
};
