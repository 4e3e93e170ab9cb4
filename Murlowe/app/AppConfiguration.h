#pragma once

#include "Murlowe/base/FeatureFlags.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/downloads/ModelSource.h"
#include "Murlowe/shell/LaunchArguments.h"
#include "Murlowe/update/InstallLayout.h"
#include "Murlowe/update/UpdateBuildSettings.h"

#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class Clipboard;
class InstanceChannel;
class KeyInjector;
class LLMHost;
class OwnKeyEvents;
class PostProcessor;
class WhisperBridgeProtocol;

// Where updates come from and what they update; the build's settings unless a test points them at a
// feed on loopback and an installation of its own.
struct UpdateSettings {
    QUrl feedUrl = UpdateBuildSettings::feedUrl();
    QString publicKey = UpdateBuildSettings::publicKey();
    qint64 currentBuild = UpdateBuildSettings::buildNumber();
    // Unset: the installation the running program belongs to, if any.
    std::optional<InstallLayout> installLayout;
};

// What one start of the program may set apart from the build's settings. The program takes the
// defaults; tests point the models and updates at servers on loopback and hand in the engine a case
// needs, and watch the clean-up and the paste where a case measures or checks them.
struct AppConfiguration {
    LaunchArguments arguments{QStringList()};
    // The single-instance channel this run has claimed; unset (tests): one that claims nothing.
    std::shared_ptr<InstanceChannel> instance;
    UpdateSettings updates;
    ModelDownloader::Options models = ModelDownloader::Options::defaults();
    // Where the clean-up model comes from; unset: the model the build pins.
    std::optional<ModelSource> cleanUpModel;
    // The engine a dictation records with; unset: the one the chosen language selects.
    std::function<WhisperBridgeProtocol&()> bridge;
    double cleanUpTimeoutSeconds = FeatureFlags::postProcessingTimeout;
    // The clean-up a transcript goes through, on the program's model; unset: the build's choice.
    std::function<std::shared_ptr<PostProcessor>(LLMHost&)> cleanUp;
    // The synthetic paste, telling the program's hotkeys of its chords through the OwnKeyEvents given;
    // unset: the one this session needs (X11; on Wayland the compositor's virtual keyboard, or the
    // desktop portal).
    std::function<std::unique_ptr<KeyInjector>(OwnKeyEvents&)> keys;
    // The clipboard a dictation is put on; unset: the session's.
    std::function<std::unique_ptr<Clipboard>()> clipboard;
};
