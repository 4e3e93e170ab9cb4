#pragma once

#include <QString>
#include <optional>

class LaunchArguments;

// Whether the shell opens a window by itself shortly after launch: on the first run, after an
// upgrade, or when a flag asks for one.
namespace AutoOpen {

// A newer build than the one that ran last; without a stored build, an existing config.json
// means an older version ran before.
bool isUpgrade(const std::optional<QString>& currentBuild, const std::optional<QString>& previousBuild,
               bool configExists);

// The window to open ("menubar-preview" or "main"), or none.
std::optional<QString> windowToOpen(const LaunchArguments& arguments, bool configExists, bool upgraded);

} // namespace AutoOpen
