#include "UpdateFixture.h"

#include "Murlowe/update/UpdateSignature.h"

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
    if (sodium_init() < 0)
        return {};
    SigningKeys keys{QByteArray(crypto_sign_PUBLICKEYBYTES, '\0'),
                     QByteArray(crypto_sign_SECRETKEYBYTES, '\0')};
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(keys.publicKey.data()),
                        reinterpret_cast<unsigned char*>(keys.secretKey.data()));
    return keys;
}

QString SigningKeys::sign(const QByteArray& archive, qint64 build, const QString& architecture) const
{
    crypto_sign_state state;
    crypto_sign_init(&state);
    const QByteArray message = UpdateSignature::header(build, architecture) + archive;
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<unsigned long long>(message.size()));
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return QString::fromLatin1(signature.toBase64());
}

QByteArray makeArchive(const QList<ArchiveMember>& members)
{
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

QByteArray feedJson(const QList<FeedRelease>& releases)
{
    QJsonArray list;
    for (const FeedRelease& release : releases) {
        list.append(QJsonObject{{QStringLiteral("version"), release.version},
                                {QStringLiteral("build"), release.build},
                                {QStringLiteral("arch"), release.architecture},
                                {QStringLiteral("url"), release.url},
                                {QStringLiteral("length"), release.length},
                                {QStringLiteral("signature"), release.signature},
                                {QStringLiteral("notes"), release.notes}});
    }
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
    QFile::link(QStringLiteral("versions/1"), root.filePath(QStringLiteral("current")));
}

QStringList InstalledCopy::builds() const
{
    QStringList names = QDir(layout().versionsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    return names;
}

QString InstalledCopy::currentTarget() const
{
    return QFileInfo(layout().currentLink()).symLinkTarget().mid(m_folder.path().size() + 1);
}

QStringList InstalledCopy::stagingEntries() const
{
    return QDir(layout().stagingFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}
