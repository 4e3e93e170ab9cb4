#pragma once

#include "Murlowe/update/InstallLayout.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// A signing key pair made for one test; nothing of it is stored anywhere.
struct SigningKeys {
    QByteArray publicKey;
    QByteArray secretKey;

    static SigningKeys generate();
    // The feed's base64 signature of `archive` as build `build` for `architecture`.
    QString sign(const QByteArray& archive, qint64 build, const QString& architecture) const;
};

struct ArchiveMember {
    QString path;
    QByteArray content;
    int mode = 0644;
    QString linkTarget = {}; // a symbolic link instead of a file when set
};

// A gzip-compressed tar holding `members`.
QByteArray makeArchive(const QList<ArchiveMember>& members);
// A build's archive as releases are packed, in one folder: an executable "bin/murlowe" that prints
// `marker`.
QByteArray programArchive(const QString& marker);

struct FeedRelease {
    QString version;
    qint64 build = 0;
    QString architecture;
    QString url;
    qint64 length = 0;
    QString signature;
    QString notes = {};
};
QByteArray feedJson(const QList<FeedRelease>& releases);

// An installation of build 1 in a temporary folder: "versions/1/bin/murlowe" and "current".
class InstalledCopy {
public:
    InstalledCopy();
    bool isValid() const { return m_folder.isValid(); }
    InstallLayout layout() const { return {m_folder.path(), QStringLiteral("bin/murlowe")}; }
    // The build folders present, in ascending order.
    QStringList builds() const;
    // Where "current" points ("versions/1").
    QString currentTarget() const;
    // Files left in the staging folder.
    QStringList stagingEntries() const;

private:
    QTemporaryDir m_folder;
};
