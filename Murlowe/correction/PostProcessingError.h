#pragma once

#include <QString>

// Failures of a transcript post-processor. The race turns each into the unprocessed text.
struct PostProcessingError {
    enum class Code { notImplemented, modelNotReady, timedOut, emptyResult };

    Code code = Code::notImplemented;

    QString localizedDescription() const;
    bool operator==(const PostProcessingError& other) const = default;
};
