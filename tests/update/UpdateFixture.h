#pragma once

#include "Murlowe/update/FeedEntry.h"
#include "Murlowe/update/InstallLayout.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// A signing key pair made for one test; nothing of it is stored anywhere.
struct SigningKeys {
    QByteArray publicKey;
    QByteArray secretKey;

    static SigningKeys generate();
    // The feed's release for `entry` offering `archive`: its digest (and its length, when the entry
    // gives none) filled in, and the whole of it signed.
    QJsonObject release(FeedEntry entry, const QByteArray& archive) const;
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

QByteArray feedJson(const QList<QJsonObject>& releases);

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
