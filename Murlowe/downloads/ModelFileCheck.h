#pragma once

#include "Murlowe/downloads/ModelSource.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Whether a model file on disk is the one its source pins. Reads the whole file: run it off the
// main thread.
namespace ModelFileCheck {

// The file's SHA-256 as lowercase hex; empty when it cannot be read or `isCancelled` turned true.
QByteArray sha256Hex(const QString& path, const std::function<bool()>& isCancelled = {});

// The file has the source's pinned size and SHA-256; none when the source pins no SHA-256.
std::optional<bool> matchesPinned(const QString& path, const ModelSource& source);

} // namespace ModelFileCheck
