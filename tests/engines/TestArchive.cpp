/*
 * Builds an archive in memory with libarchive and returns its bytes, as a zip or a
 * bzip2-compressed tar. Members are written in the order given, each as a header followed by data
 * for regular files, and the writer hands its output to a callback that appends to one byte array.
 * Paths and link targets go in as given.
 */
#include "tests/engines/TestArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace TestArchive {
namespace {

// Returning the full size tells libarchive that the whole block was taken.
la_ssize_t appendToBuffer(archive*, void* clientData, const void* data, size_t size)
{
    static_cast<QByteArray*>(clientData)
        ->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return static_cast<la_ssize_t>(size);
}

} // namespace

QByteArray build(Format format, const std::vector<Member>& members)
{
    QByteArray bytes;
    archive* writer = archive_write_new();
    if (format == Format::Zip) {
        archive_write_set_format_zip(writer);
    } else {
        archive_write_set_format_pax_restricted(writer);
        archive_write_add_filter_bzip2(writer);
    }
    // Keeps the last block at its real length instead of padding it to a full one.
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open(writer, &bytes, nullptr, appendToBuffer, nullptr);
    for (const Member& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.path.toUtf8().constData());
        // Links, folders and devices carry no data; only a file replaces this zero.
        archive_entry_set_size(entry, 0);
        switch (member.kind) {
        case Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, member.content.size());
            break;
        case Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case Kind::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, member.content.constData());
            break;
        // A hard link is a regular entry with a target, and its size stays 0.
        case Kind::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_hardlink(entry, member.content.constData());
            break;
        case Kind::CharacterDevice:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_perm(entry, 0666);
            // This only describes a device in the header, so building the archive needs no special
            // rights.
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        }
        archive_write_header(writer, entry);
        // For links the content is already the target and must not be written as data too.
        if (member.kind == Kind::File)
            archive_write_data(writer, member.content.constData(),
                               static_cast<size_t>(member.content.size()));
        archive_entry_free(entry);
    }
    // Closing flushes the compressor and writes the archive's ending through the callback, so
    // bytes is complete only after it.
    archive_write_close(writer);
    archive_write_free(writer);
    return bytes;
}

} // namespace TestArchive
