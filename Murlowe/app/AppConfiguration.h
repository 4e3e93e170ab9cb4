#pragma once

#include "Murlowe/dictation/FeatureFlags.h"
#include "Murlowe/engines/ModelDownloader.h"
#include "Murlowe/engines/ModelSource.h"

#include <QStringList>
#include <functional>
#include <optional>

class WhisperBridgeProtocol;

// What one start of the program may set apart from the build's settings. The program takes the
// defaults; tests point the models at servers on loopback and hand in the engine a case needs.
struct AppConfiguration {
    QStringList arguments;
    ModelDownloader::Options models = ModelDownloader::Options::defaults();
    // Where the clean-up model comes from; unset: the model the build pins.
    std::optional<ModelSource> cleanUpModel;
    // The engine a dictation records with; unset: the one the chosen language selects.
    std::function<WhisperBridgeProtocol&()> bridge;
    double cleanUpTimeoutSeconds = FeatureFlags::postProcessingTimeout;
};
