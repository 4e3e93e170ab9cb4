#pragma once

#include <QString>
#include <optional>

// Unpacks a downloaded model archive (zip or tar, plain or compressed) in process. Only regular
// files and folders whose paths stay inside the destination are accepted; any other member (an
// absolute path, "..", a link, a device) rejects the whole archive. Files are written 0644, or 0755
// when the archive marks them executable.
namespace ModelArchive {

// Extracts into `destination` (which must exist), dropping `stripComponents` leading path
// components. Returns why it failed, or nothing on success; on failure, whatever was extracted
// stays in `destination` for the caller to remove.
std::optional<QString> extract(const QString& archivePath, const QString& destination, int stripComponents);

} // namespace ModelArchive
