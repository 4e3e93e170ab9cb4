#pragma once

#include "Murlowe/update/InstallLayout.h"

#include <QString>
#include <optional>

// The file side of an update in an InstallLayout: the staged download, its unpacking, and the
// switch of "current" to the new build. Nothing here checks signatures; callers unpack only what
// they verified. Any thread, one update at a time.
namespace UpdateInstaller {

// The download's fixed path in the private staging folder, which this creates (0700). Empty when
// the folder cannot be made.
QString prepareDownloadPath(const InstallLayout& layout);

// Unpacks the staged download into the staging folder and checks that it holds the program as
// an executable file. A release archive holds one folder, the build, whatever its name: it is
// unpacked without it. Returns why it failed, or nothing.
std::optional<QString> unpack(const InstallLayout& layout);

// Copies a build the user unpacked (`buildFolder` holds the program at the layout's path) into the
// staging folder in place of a download, with the same checks. Returns why it failed, or nothing.
std::optional<QString> stageFolder(const InstallLayout& layout, const QString& buildFolder);

// Moves the unpacked build to "versions/<build>" and points "current" at it in one rename, so a
// launch at any moment starts a whole build. Older builds than `runningBuild` are removed; the
// running one stays as the way back. Returns why it failed, or nothing.
std::optional<QString> install(const InstallLayout& layout, qint64 build, qint64 runningBuild);

// Removes the download and anything unpacked.
void clearStaging(const InstallLayout& layout);

} // namespace UpdateInstaller
