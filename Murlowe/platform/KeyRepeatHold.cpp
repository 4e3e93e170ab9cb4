#include "Murlowe/platform/KeyRepeatHold.h"

namespace {

class NoKeyRepeatHold final : public KeyRepeatHold {
public:
    void holdOff(std::function<void()> ready) override { ready(); }
    void putBack() override {}
};

bool gnomeDesktop()
{
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    return desktops.contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
}

} // namespace

std::unique_ptr<KeyRepeatHold> KeyRepeatHold::createForSession(const QString& notePath)
{
    return gnomeDesktop() ? createGnome(notePath) : none();
}

std::unique_ptr<KeyRepeatHold> KeyRepeatHold::none()
{
    return std::make_unique<NoKeyRepeatHold>();
}
