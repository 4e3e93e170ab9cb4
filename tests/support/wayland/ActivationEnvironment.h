#pragma once

#include <QMap>
#include <QString>

// The environment the session bus gives the services it starts from now on (the desktop's portals, a
// terminal's server), as dbus-update-activation-environment sets it.
namespace ActivationEnvironment {

// False with the bus's reason in `why`.
bool set(const QMap<QString, QString>& variables, QString& why);

} // namespace ActivationEnvironment
