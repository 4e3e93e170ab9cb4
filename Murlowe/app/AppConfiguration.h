#pragma once

#include "Murlowe/dictation/FeatureFlags.h"
#include "Murlowe/engines/ModelDownloader.h"
#include "Murlowe/engines/ModelSource.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class KeyInjector;
class LLMHost;
class PostProcessor;
class WhisperBridgeProtocol;

// What one start of the program may set apart from the build's settings. The program takes the
// defaults; tests point the models at servers on loopback and hand in the engine a case needs, and
// watch the clean-up and the paste where a case measures or checks them.
struct AppConfiguration {
    QStringList arguments;
    ModelDownloader::Options models = ModelDownloader::Options::defaults();
    // Where the clean-up model comes from; unset: the model the build pins.
    std::optional<ModelSource> cleanUpModel;
    // The engine a dictation records with; unset: the one the chosen language selects.
    std::function<WhisperBridgeProtocol&()> bridge;
    double cleanUpTimeoutSeconds = FeatureFlags::postProcessingTimeout;
    // The clean-up a transcript goes through, on the program's model; unset: the build's choice.
    std::function<std::shared_ptr<PostProcessor>(const std::shared_ptr<LLMHost>&)> cleanUp;
    // The synthetic paste; unset: the X11 one.
    std::function<std::unique_ptr<KeyInjector>()> keys;
};
