#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// Unpacks a downloaded model archive (zip or tar, plain or compressed) in process. Only regular
// files and folders whose paths stay inside the destination are accepted; any other member (an
// absolute path, "..", a link, a device) rejects the whole archive. Files are written 0644, or 0755
// when the archive marks them executable. What it writes is bounded, so a broken or hostile
// archive cannot fill the disk.
namespace ModelArchive {

// The bytes the file system holding `folder` can still take, or -1 when unknown.
qint64 availableBytes(const QString& folder);

struct Limits {
    // The largest model file (full large-v3 weights) is about 3 GB: room to grow, not to run away.
    qint64 maxTotalBytes = qint64(16) << 30;
    qint64 maxEntryBytes = qint64(8) << 30;
    // Left free on the disk besides the unpacked files.
    qint64 spareBytes = qint64(64) << 20;
    std::function<qint64(const QString& folder)> freeBytes = availableBytes;
};

struct Failure {
    enum class Kind { unreadable, tooLarge, notEnoughSpace };
    Kind kind = Kind::unreadable;
    QString detail;
};

// Extracts into `destination` (which must exist), dropping `stripComponents` leading path
// components. Returns why it failed, or nothing on success; on failure, whatever was extracted
// stays in `destination` for the caller to remove.
std::optional<Failure> extractWithin(const QString& archivePath, const QString& destination,
                                     int stripComponents, const Limits& limits);

// The same within the default limits, saying only why it failed.
std::optional<QString> extract(const QString& archivePath, const QString& destination, int stripComponents);

} // namespace ModelArchive
