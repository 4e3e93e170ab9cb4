#pragma once

#include <QFuture>
#include <QString>

// What dictation needs of the glossary and the transcript correction, which live above it; the
// application wires the real ones.
class TranscriptCorrection {
public:
    virtual ~TranscriptCorrection() = default;

    // The text with the user's glossary, merged with the built-in aliases, applied. Never fails.
    virtual QString correctWithGlossary(const QString& text) = 0;
    // Whether a clean-up exists in this build.
    virtual bool isCleanUpActive() const = 0;
    // The local-model clean-up of `raw` against the user's glossary, bounded by the timeout; ends
    // with `raw` on any failure or at the limit. Never fails.
    virtual QFuture<QString> cleanUp(const QString& raw, double timeoutSeconds) = 0;
};
