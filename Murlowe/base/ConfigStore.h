#pragma once

#include "Murlowe/base/ConfigData.h"

#include <QString>
#include <optional>

// config.json in the data directory, the folder of every file the app keeps.
namespace ConfigStore {

// $XDG_DATA_HOME/Murlowe (by default ~/.local/share/Murlowe). Reading it creates nothing; any thread.
QString directory();
QString filePath();
// Whether something (a file, or even a folder) is at filePath().
bool exists();

// The settings in config.json, or the defaults when the file is missing, unreadable or rejected. A
// file there that cannot be used is moved aside at once (config.json.corrupt-<time>, UnreadableFile),
// and `keptAside`, when given, says where it is kept. Never fails.
ConfigData load(std::optional<QString>* keptAside = nullptr);
// Rewrites config.json atomically. A file that load() would reject is first moved aside, and where
// that fails nothing is written over it. A failure is logged, never thrown.
void save(const ConfigData& config);

// The data directory, created 0700 when missing; group and others lose their rights on it.
bool ensureDirectory();

} // namespace ConfigStore
