#pragma once

#include "Murlowe/dictation/TranscriptCorrection.h"

#include <functional>
#include <memory>

class GlossaryStore;
class PostProcessor;
class Scheduler;

// The correction dictation applies to each transcript: the user's glossary, merged afresh with the
// built-in aliases, then the clean-up, which sees the user's own terms only.
class DictationCorrection final : public TranscriptCorrection {
public:
    using ProcessorFactory = std::function<std::shared_ptr<PostProcessor>()>;

    // The clean-up is made per transcript, so it follows the build's choice of processor; its time
    // limit runs on `deadlines`.
    DictationCorrection(GlossaryStore& store, ProcessorFactory makeProcessor, Scheduler& deadlines);

    QString correctWithGlossary(const QString& text) override;
    bool isCleanUpActive() const override;
    QFuture<QString> cleanUp(const QString& raw, double timeoutSeconds) override;

private:
    GlossaryStore& m_store;
    ProcessorFactory m_makeProcessor;
    Scheduler& m_deadlines;
};
