#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

// The language model's file in its folder: fetched over HTTP when missing and always checked
// against its SHA-256 before it is used.
class LLMModelFile {
public:
    struct Source {
        QUrl url;
        QByteArray sha256; // hex
    };

    LLMModelFile() = delete;

    // Blocking; run it off the main thread. Reports the fraction fetched (1.0 once the file is
    // there and checked) and stops early when `isCancelled` turns true. Throws
    // FailureOf<LocalModelError>; a partial or damaged file is never left under `path`.
    static void ensure(const Source& source, const QString& path, const std::function<void(double)>& progress,
                       const std::function<bool()>& isCancelled);

    // The file name the source is stored under ("model.gguf" when the address names none).
    static QString fileName(const QUrl& url);
};
