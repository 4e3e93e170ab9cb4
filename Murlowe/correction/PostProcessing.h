#pragma once

#include "Murlowe/base/FeatureFlags.h"
#include "Murlowe/base/GlossaryEntry.h"
#include "Murlowe/base/Scheduler.h"
#include "Murlowe/correction/PostProcessor.h"

#include <QFuture>
#include <memory>

// Runs a post-processor (the smart clean-up) against a time limit. The future always ends with a
// text: the processor's answer, trimmed, when it came first and is not blank; otherwise `raw`. At
// the limit it ends with `raw` at once and cancels the processor, whose late answer is dropped. The
// limit runs on `deadlines`, on the calling thread.
class PostProcessing {
public:
    PostProcessing() = delete;

    static QFuture<QString> run(std::shared_ptr<PostProcessor> processor, const QString& raw,
                                const QList<GlossaryEntry>& glossary, Scheduler& deadlines,
                                double timeoutSeconds = FeatureFlags::postProcessingTimeout);
};
