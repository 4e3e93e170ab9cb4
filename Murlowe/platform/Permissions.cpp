#include "Murlowe/platform/Permissions.h"

#include "Murlowe/platform/KeyInjector.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QBuffer>
#include <QMediaDevices>

namespace Permissions {

PermissionState microphone()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return PermissionState::denied;
    QAudioSource source(device, device.preferredFormat());
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    source.start(&sink);
    const bool opened = source.error() == QAudio::NoError && source.state() != QAudio::StoppedState;
    source.stop();
    return opened ? PermissionState::granted : PermissionState::denied;
}

PermissionState accessibility()
{
    static const std::unique_ptr<KeyInjector> injector = KeyInjector::createX11();
    return injector->isAvailable() ? PermissionState::granted : PermissionState::denied;
}

} // namespace Permissions
