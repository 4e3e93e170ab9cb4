#pragma once

#include <QString>
#include <optional>

class LaunchArguments;

// Whether the shell opens a window by itself shortly after launch: on the first run, while the
// first run is unfinished, after an upgrade, or when a flag asks for one.
namespace AutoOpen {

// How a window opened at launch comes: in front with the keyboard, or minimized, taking nothing
// from the window the user works in.
enum class Presentation { inFront, inBackground };

struct Window {
    QString id; // "menubar-preview" or "main"
    Presentation presentation = Presentation::inFront;

    bool operator==(const Window&) const = default;
};

// What the start knows about the user's data and the builds.
struct Facts {
    bool configExists = false;
    bool upgraded = false;
    bool onboardingFinished = false;
};

// A newer build than the one that ran last; without a stored build, an existing config.json
// means an older version ran before.
bool isUpgrade(const std::optional<QString>& currentBuild, const std::optional<QString>& previousBuild,
               bool configExists);

// How the windows the program needs anyway come: in the background after an update installed
// silently, which takes nothing from the user; otherwise in front.
Presentation presentationFor(const LaunchArguments& arguments);

// The window to open, or none. A first run left unfinished (however its start came about) opens on
// the step it reached; after an update installed silently, only that does, and in the background.
std::optional<Window> windowToOpen(const LaunchArguments& arguments, const Facts& facts);

} // namespace AutoOpen
