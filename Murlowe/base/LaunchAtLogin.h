#pragma once

#include "Murlowe/platform/Autostart.h"

// Starting Murlowe at login. The login item itself is the only truth; nothing is cached here.
namespace LaunchAtLogin {

bool isEnabled(const Autostart& autostart);
// Brings the login item to the asked state when it differs; false only when that failed, after
// logging why.
bool set(bool enabled, Autostart& autostart);

} // namespace LaunchAtLogin
