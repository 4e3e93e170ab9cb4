#pragma once

#include "Murlowe/correction/PostProcessor.h"

#include <memory>

class LLMHost;

// Which transcript clean-up this build uses.
class PostProcessorFactory {
public:
    PostProcessorFactory() = delete;

    static bool isActive();
    // The clean-up of the build's provider; the local model's (on `host`) unless none is configured.
    static std::shared_ptr<PostProcessor> make(LLMHost& host);
};
