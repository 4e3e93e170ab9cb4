/*
 * Answers a clean-up request in one of three ways: the unchanged text in a finished future, the
 * host's own future passed on, or a future already holding the notImplemented failure, which is
 * not thrown at the caller.
 */
#include "Murlowe/correction/PostProcessor.h"

#include "Murlowe/base/Failure.h"
#include "Murlowe/correction/LLMHost.h"
#include "Murlowe/correction/PostProcessingError.h"

QFuture<QString> NoOpPostProcessor::process(const QString& text, const QList<GlossaryEntry>&)
{
    return QtFuture::makeReadyFuture(text);
}

LocalLLMPostProcessor::LocalLLMPostProcessor(LLMHost& host) : m_host(host) {}

QFuture<QString> LocalLLMPostProcessor::process(const QString& text, const QList<GlossaryEntry>& glossary)
{
    return m_host.process(text, glossary);
}

QFuture<QString> RussianCloudPostProcessor::process(const QString&, const QList<GlossaryEntry>&)
{
    return QtFuture::makeExceptionalFuture<QString>(
        FailureOf(PostProcessingError{PostProcessingError::Code::notImplemented}));
}
