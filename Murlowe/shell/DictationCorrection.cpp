/*
 * Connects dictation to the glossary and the clean-up. Both corrections read the store when
 * called, so an edited term counts from the next transcript on. The glossary pass returns its text
 * directly, the clean-up a future. Store and scheduler are held by reference and must outlive this
 * object.
 */
#include "Murlowe/shell/DictationCorrection.h"

#include "Murlowe/correction/CrossLingualAliases.h"
#include "Murlowe/correction/GlossaryPostProcessor.h"
#include "Murlowe/correction/PostProcessing.h"
#include "Murlowe/correction/PostProcessorFactory.h"
#include "Murlowe/glossary/GlossaryStore.h"

DictationCorrection::DictationCorrection(GlossaryStore& store, ProcessorFactory makeProcessor,
                                         Scheduler& deadlines)
    : m_store(store), m_makeProcessor(std::move(makeProcessor)), m_deadlines(deadlines)
{
}

QString DictationCorrection::correctWithGlossary(const QString& text)
{
    return GlossaryPostProcessor::apply(text, CrossLingualAliases::merged(m_store.all()));
}

bool DictationCorrection::isCleanUpActive() const
{
    // Asks the factory class, not m_makeProcessor, so the maker passed in has no influence on this
    // answer.
    return PostProcessorFactory::isActive();
}

QFuture<QString> DictationCorrection::cleanUp(const QString& raw, double timeoutSeconds)
{
    return PostProcessing::run(m_makeProcessor(), raw, m_store.all(), m_deadlines, timeoutSeconds);
}
