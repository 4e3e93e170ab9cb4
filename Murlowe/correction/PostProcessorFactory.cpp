/*
 * Maps the build's configured provider to a newly made post-processor, of which only the local
 * model's keeps the host reference. The disabled case leaves the switch for the no-op processor,
 * so callers need no null check.
 */
#include "Murlowe/correction/PostProcessorFactory.h"

#include "Murlowe/base/FeatureFlags.h"
#include "Murlowe/correction/LLMHost.h"

bool PostProcessorFactory::isActive()
{
    return FeatureFlags::postProcessorProvider != PostProcessorProvider::disabled;
}

std::shared_ptr<PostProcessor> PostProcessorFactory::make(LLMHost& host)
{
    switch (FeatureFlags::postProcessorProvider) {
    case PostProcessorProvider::localLLM:
        return std::make_shared<LocalLLMPostProcessor>(host);
    case PostProcessorProvider::russianCloud:
        return std::make_shared<RussianCloudPostProcessor>();
    case PostProcessorProvider::disabled:
        break;
    }
    return std::make_shared<NoOpPostProcessor>();
}
