#include "Murlowe/base/LaunchAtLogin.h"

#include "Murlowe/platform/SystemLog.h"

namespace LaunchAtLogin {

bool isEnabled(const Autostart& autostart)
{
    return autostart.status() == Autostart::Status::Enabled;
}

bool set(bool enabled, Autostart& autostart)
{
    const bool on = autostart.status() == Autostart::Status::Enabled;
    // An item waiting for approval is left as it is when asked to disable.
    if (enabled == on)
        return true;
    QString error;
    const bool done = enabled ? autostart.registerItem(&error) : autostart.unregisterItem(&error);
    if (!done) {
        SystemLog::error(QStringLiteral("Murlowe: LaunchAtLogin.set(%1) failed — %2")
                             .arg(enabled ? QStringLiteral("true") : QStringLiteral("false"), error));
    }
    return done;
}

} // namespace LaunchAtLogin
