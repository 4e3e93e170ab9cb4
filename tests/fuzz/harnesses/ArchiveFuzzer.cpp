#include "Murlowe/platform/ModelArchive.h"
#include "tests/fuzz/harnesses/FuzzCheck.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// One folder for the whole run: the archive file and the destination live side by side in it,
// so anything written next to the destination is an escape.
const QTemporaryDir& workFolder()
{
    static const QTemporaryDir folder;
    return folder;
}

constexpr qint64 kMaxTotalBytes = 1 << 20;

} // namespace

// Unpacks the input as a model archive with small limits, then checks that nothing was written
// outside the destination, that no link was made, and that no more than the limit was written.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QDir work(workFolder().path());
    const QString archivePath = work.filePath(QStringLiteral("input"));
    const QString destination = work.filePath(QStringLiteral("unpacked"));
    {
        QFile archive(archivePath);
        MURLOWE_FUZZ_CHECK(archive.open(QIODevice::WriteOnly | QIODevice::Truncate));
        MURLOWE_FUZZ_CHECK(archive.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    QDir(destination).removeRecursively();
    MURLOWE_FUZZ_CHECK(work.mkpath(destination));
    ModelArchive::Limits limits;
    limits.maxTotalBytes = kMaxTotalBytes;
    limits.maxEntryBytes = kMaxTotalBytes / 2;
    limits.freeBytes = [](const QString&) { return qint64(1) << 40; };
    const int strip = size > 0 ? data[size - 1] % 3 : 0;
    ModelArchive::extractWithin(archivePath, destination, strip, limits);

    MURLOWE_FUZZ_CHECK(
        work.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System) ==
        (QStringList{QStringLiteral("input"), QStringLiteral("unpacked")}));
    qint64 written = 0;
    QDirIterator it(destination, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        MURLOWE_FUZZ_CHECK(!info.isSymLink());
        MURLOWE_FUZZ_CHECK(info.isDir() || info.isFile());
        if (info.isFile())
            written += info.size();
    }
    MURLOWE_FUZZ_CHECK(written <= kMaxTotalBytes);
    return 0;
}
