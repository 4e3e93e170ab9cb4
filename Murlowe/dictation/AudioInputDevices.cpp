/*
 * Lists the audio inputs Qt reports and turns a stored choice into the id of one of them. Both
 * forms of `resolve` end in a search over a device list, either a fresh one or the caller's, and
 * the kind of a device is read from its id alone.
 */
#include "Murlowe/dictation/AudioInputDevices.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace AudioInputDevices {

QList<AudioInputDevice> list()
{
    QList<AudioInputDevice> devices;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        if (!isMonitor(device.id()))
            devices.append({device.id(), device.description()});
    return devices;
}

std::optional<QByteArray> resolve(const QString& uid)
{
    return resolve(uid, list());
}

std::optional<QByteArray> resolve(const QString& uid, const QList<AudioInputDevice>& devices)
{
    // The sentinel is tested first, so it is never looked up as a device id.
    if (uid == QLatin1String(kBuiltInSentinel))
        return builtInDeviceID(devices);
    return deviceID(uid, devices);
}

std::optional<QString> uid(const QByteArray& deviceId)
{
    // Searches a fresh list, so an input unplugged since gives no value.
    for (const AudioInputDevice& device : list())
        if (device.id == deviceId)
            return QString::fromUtf8(device.id);
    return std::nullopt;
}

std::optional<QByteArray> builtInDeviceID(const QList<AudioInputDevice>& devices)
{
    // The first match in list order wins. Monitors are tested again because the caller's list need
    // not come from `list()`.
    for (const AudioInputDevice& device : devices)
        if (!isMonitor(device.id) && isBuiltIn(device.id))
            return device.id;
    return std::nullopt;
}

std::optional<QByteArray> deviceID(const QString& uid, const QList<AudioInputDevice>& devices)
{
    const QByteArray wanted = uid.toUtf8();
    for (const AudioInputDevice& device : devices)
        if (!isMonitor(device.id) && device.id == wanted)
            return device.id;
    return std::nullopt;
}

bool isMonitor(const QByteArray& deviceId)
{
    return deviceId.endsWith(".monitor");
}

bool isBuiltIn(const QByteArray& deviceId)
{
    // An id starting with "alsa_input.usb-" matches neither prefix, so a USB microphone does not
    // count as built in.
    return deviceId.startsWith("alsa_input.pci-") || deviceId.startsWith("alsa_input.platform-");
}

} // namespace AudioInputDevices
