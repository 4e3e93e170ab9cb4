#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// An input the user can record from. Its id is also the UID the settings store.
struct AudioInputDevice {
    QByteArray id;
    QString name;

    bool operator==(const AudioInputDevice&) const = default;
};

namespace AudioInputDevices {

// Stored in place of a UID to mean the machine's own microphone.
inline constexpr char kBuiltInSentinel[] = "builtin";

// The inputs of the sound server, without the monitors of outputs. Any thread.
QList<AudioInputDevice> list();

// The stored choice as a device id; absent when no input qualifies (capture then uses the
// default input).
std::optional<QByteArray> resolve(const QString& uid);
std::optional<QByteArray> resolve(const QString& uid, const QList<AudioInputDevice>& devices);

std::optional<QString> uid(const QByteArray& deviceId);
std::optional<QByteArray> builtInDeviceID(const QList<AudioInputDevice>& devices);
std::optional<QByteArray> deviceID(const QString& uid, const QList<AudioInputDevice>& devices);

// By the sound server's node names: a monitor source listens to an output; the machine's own
// inputs hang off its PCI bus or its SoC.
bool isMonitor(const QByteArray& deviceId);
bool isBuiltIn(const QByteArray& deviceId);

} // namespace AudioInputDevices
