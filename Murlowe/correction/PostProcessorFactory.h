#pragma once

#include "Murlowe/correction/PostProcessor.h"

#include <memory>

// Which transcript clean-up this build uses.
class PostProcessorFactory {
public:
    PostProcessorFactory() = delete;

    static bool isActive();
    // The clean-up of the build's provider; the local model's unless none is configured.
    static std::shared_ptr<PostProcessor> make();
};
