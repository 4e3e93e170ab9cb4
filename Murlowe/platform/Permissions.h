#pragma once

enum class PermissionState { granted, denied, undetermined };

// What the desktop lets Murlowe do, read afresh at each call. Main thread.
namespace Permissions {

// Granted when a capture stream can be opened on the default input, else denied.
PermissionState microphone();
// Granted when synthetic keystrokes can be sent (X11 with XTEST), else denied.
PermissionState accessibility();

} // namespace Permissions
