#pragma once

#include <QString>

// Why the local model could not be fetched, loaded or answer. The post-processing race absorbs
// these; their texts serve logs and diagnostics.
struct LocalModelError {
    enum class Code {
        downloadFailed,
        checksumMissing,
        checksumMismatch,
        loadFailed,
        promptTooLong,
        generationFailed,
        cancelled
    };

    Code code = Code::generationFailed;
    QString detail;

    QString localizedDescription() const;
    bool operator==(const LocalModelError& other) const { return code == other.code; }
};
