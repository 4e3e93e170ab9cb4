/*
 * Picks the key-repeat hold by the desktop's name, GNOME before KDE; any other session gets one
 * that changes nothing and runs `ready` inside the call.
 */
#include "Murlowe/platform/KeyRepeatHold.h"

namespace {

class NoKeyRepeatHold final : public KeyRepeatHold {
public:
    void holdOff(std::function<void()> ready) override { ready(); }
    void putBack() override {}
};

bool onDesktop(QLatin1String name)
{
    // The variable may list several names: "ubuntu:GNOME" splits in two and matches GNOME.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    return desktops.contains(name, Qt::CaseInsensitive);
}

} // namespace

std::unique_ptr<KeyRepeatHold> KeyRepeatHold::createForSession(const QString& notePath)
{
    if (onDesktop(QLatin1String("GNOME")))
        return createGnome(notePath);
    if (onDesktop(QLatin1String("KDE")))
        return createKde(notePath);
    return none();
}

std::unique_ptr<KeyRepeatHold> KeyRepeatHold::none()
{
    return std::make_unique<NoKeyRepeatHold>();
}
