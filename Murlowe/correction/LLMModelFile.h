#pragma once

#include "Murlowe/downloads/ModelFileCheck.h"
#include "Murlowe/downloads/ModelSource.h"

#include <QString>
#include <QUrl>
#include <functional>

class ModelDownloader;

// The language model's file in its folder: fetched through the model downloader when missing and
// checked against its SHA-256 before it is used. It is read in full once, when it is placed (or
// found without a record of that); later loads compare its size and modification time with that
// record and read it again only when either changed. Without a pinned checksum the size and
// SHA-256 are those the model hub publishes for a revision-pinned address; any other address is
// refused.
class LLMModelFile {
public:
    LLMModelFile() = delete;

    // Reads a whole file for its SHA-256 as lowercase hex; empty when it cannot, or once
    // `isCancelled` turns true.
    using Hasher = std::function<QByteArray(const QString& path, const std::function<bool()>& isCancelled)>;

    // Blocking; run it off the main thread (the transfer itself runs on the downloader's). Reports
    // the fraction fetched (1.0 once the file is there and checked) and stops early when
    // `isCancelled` turns true. Throws FailureOf<LocalModelError>; a partial or damaged file is
    // never left under `path`.
    static void ensure(ModelDownloader& downloader, const ModelSource& source, const QString& path,
                       const std::function<void(double)>& progress, const std::function<bool()>& isCancelled,
                       const Hasher& hash = &ModelFileCheck::sha256Hex);

    // The file name the source is stored under ("model.gguf" when the address names none).
    static QString fileName(const QUrl& url);
};
