#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// Writes model archives for the downloader tests, hostile members included.
namespace TestArchive {

enum class Kind { File, Folder, Symlink, Hardlink, CharacterDevice };

struct Member {
    Member(QString memberPath, QByteArray memberContent = {}, Kind memberKind = Kind::File)
        : path(std::move(memberPath)), content(std::move(memberContent)), kind(memberKind)
    {
    }

    QString path;
    QByteArray content; // the link target for links
    Kind kind = Kind::File;
};

enum class Format { Zip, TarBz2 };

QByteArray build(Format format, const std::vector<Member>& members);

} // namespace TestArchive
