#pragma once

#include "Murlowe/base/UserDefaults.h"

#include <QString>

// The processor family. The arm64 role is the one the engines and the service call Apple Silicon.
enum class Chip { AppleSilicon, Intel };

// Localisation key of the processor's name.
QString displayKey(Chip chip);
// Wire value: "apple_silicon" or "intel".
QString apiValue(Chip chip);

namespace ChipDetector {

// Asks the system on every call (uname): arm64/aarch64 machines are AppleSilicon, anything else Intel.
Chip detect();
Chip fromMachine(const QString& machine);

} // namespace ChipDetector

// Facts about this machine and installation, read anew on every call from any thread.
namespace DeviceInfo {

// The user-defaults key under which the account service keeps the app version it last sent.
inline const QString lastSentVersionKey = QStringLiteral("lastSentDeviceVersion");

// The application's version, "?" when none is set.
QString appVersion();
// The distribution's name and version from os-release ("Debian GNU/Linux 12"), else "Linux" and
// the kernel version.
QString osVersion();
QString osVersionFrom(const QString& osReleaseText, const QString& kernelVersion);
// The machine model from DMI ("ThinkPad X1 Carbon Gen 9"), "?" when the system tells none.
QString deviceModel();
QString deviceModelFrom(const QString& dmiProductName);

qint64 physicalMemoryBytes();
// Physical memory in GiB, rounded to the nearest whole number, halves away from zero.
int ramGb();
int ramGbFor(qint64 bytes);
// Below 16 GiB; exactly 16 GiB is not low.
bool isLowMemoryForLLM();
bool isLowMemoryForLLM(qint64 bytes);

// This installation's identifier, made (an upper-case UUID) and kept under "deviceInstallID" on
// first read; a stored value of any form is returned as it is.
QString installID(UserDefaults& defaults);

} // namespace DeviceInfo
