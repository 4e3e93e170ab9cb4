/*
 * Supplies the update tests with real inputs: key pairs, signed feed releases, compressed archives
 * and an installed copy on disk. A test usually packs an archive, passes it to
 * SigningKeys::release to get a feed entry that matches its bytes, and wraps such entries with
 * feedJson. InstalledCopy stands for the machine being updated; its query methods read the folder
 * afresh on each call, so they show what an update has left behind.
 */
#include "UpdateFixture.h"

#include "Murlowe/update/UpdateFeed.h"
#include "Murlowe/update/UpdateSignature.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <sodium.h>

SigningKeys SigningKeys::generate()
{
    // Calling sodium_init again is harmless: it returns 1 when already initialized, and only a
    // negative value is a failure. In that case both keys stay empty.
    if (sodium_init() < 0)
        return {};
    // The arrays need their full size beforehand, because crypto_sign_keypair writes through raw
    // pointers and cannot grow them.
    SigningKeys keys{QByteArray(crypto_sign_PUBLICKEYBYTES, '\0'),
                     QByteArray(crypto_sign_SECRETKEYBYTES, '\0')};
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                        reinterpret_cast<unsigned char*>(keys.secretKey.data()));
    return keys;
}

QJsonObject SigningKeys::release(FeedEntry entry, const QByteArray& archive) const
{
    // Zero means "not given". A test can set another length to describe the archive wrongly, and
    // that value is kept and signed.
    if (entry.length == 0)
        entry.length = archive.size();
    // The digest must be in place before signEntry runs, since the entry is signed as it stands at
    // that moment. The entry is a copy, so the caller's stays unchanged.
    entry.sha256 = QCryptographicHash::hash(archive, QCryptographicHash::Sha256);
    return UpdateFeed::releaseJson(entry, UpdateSignature::signEntry(entry, secretKey));
}

QByteArray makeArchive(const QList<ArchiveMember>& members)
{
    // The archive is written into this fixed 1 MiB block, which therefore limits its compressed
    // size.
    QByteArray buffer(1 << 20, '\0');
    size_t used = 0;
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), &archive_write_free);
    archive_write_set_format_pax_restricted(writer.get());
    archive_write_add_filter_gzip(writer.get());
    archive_write_open_memory(writer.get(), buffer.data(), size_t(buffer.size()), &used);
    for (const ArchiveMember& member : members) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            &archive_entry_free);
        archive_entry_set_pathname(entry.get(), member.path.toUtf8().constData());
        if (member.linkTarget.isEmpty()) {
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // The size goes into the header ahead of the data, and libarchive accepts no more data
            // than it declares.
            archive_entry_set_size(entry.get(), member.content.size());
        } else {
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), member.linkTarget.toUtf8().constData());
        }
        archive_entry_set_perm(entry.get(), mode_t(member.mode));
        archive_write_header(writer.get(), entry.get());
        if (!member.content.isEmpty())
            archive_write_data(writer.get(), member.content.constData(), size_t(member.content.size()));
    }
    // Closing flushes the compressor and writes the end of the archive. Until then `used` is not
    // final, and truncating by it would cut the file short.
    archive_write_close(writer.get());
    buffer.truncate(qsizetype(used));
    return buffer;
}

QByteArray programArchive(const QString& marker)
{
    return makeArchive(
        {{QStringLiteral("murlowe-release/bin/murlowe"), "#!/bin/sh\necho " + marker.toUtf8() + "\n", 0755},
         {QStringLiteral("murlowe-release/share/notes.txt"), "build " + marker.toUtf8() + "\n"}});
}

QByteArray feedJson(const QList<QJsonObject>& releases)
{
    QJsonArray list;
    for (const QJsonObject& release : releases)
        list.append(release);
    return QJsonDocument(QJsonObject{{QStringLiteral("releases"), list}}).toJson();
}

InstalledCopy::InstalledCopy()
{
    QDir root(m_folder.path());
    root.mkpath(QStringLiteral("versions/1/bin"));
    QFile program(root.filePath(QStringLiteral("versions/1/bin/murlowe")));
    if (program.open(QIODevice::WriteOnly)) {
        program.write("#!/bin/sh\necho 1\n");
        program.close();
        program.setPermissions(program.permissions() | QFile::ExeOwner);
    }
    // The link text is relative, so it is resolved from the folder holding "current", not from the
    // working directory.
    QFile::link(QStringLiteral("versions/1"), root.filePath(QStringLiteral("current")));
}

QStringList InstalledCopy::builds() const
{
    QStringList names = QDir(layout().versionsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, because by name "10" would come before "2".
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    return names;
}

QString InstalledCopy::currentTarget() const
{
    // symLinkTarget() gives an absolute path; the folder's path and one slash are cut off. With
    // the folder at "/tmp/x", "/tmp/x/versions/1" loses 7 characters and becomes "versions/1".
    return QFileInfo(layout().currentLink()).symLinkTarget().mid(m_folder.path().size() + 1);
}

QStringList InstalledCopy::stagingEntries() const
{
    // Hidden entries are included so that a leftover whose name starts with a dot is noticed too.
    return QDir(layout().stagingFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}
