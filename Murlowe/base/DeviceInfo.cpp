/*
 * Gathers facts about the machine from the kernel, os-release and DMI. Reading the system is kept
 * apart from interpreting it: the functions that take text or bytes work on their arguments alone,
 * and the others feed them live values.
 */
#include "Murlowe/base/DeviceInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QUuid>
#include <cmath>
#include <sys/utsname.h>
#include <unistd.h>

QString displayKey(Chip chip)
{
    return chip == Chip::AppleSilicon ? QStringLiteral("bootstrap.chip.apple_silicon")
                                      : QStringLiteral("bootstrap.chip.intel");
}

QString apiValue(Chip chip)
{
    return chip == Chip::AppleSilicon ? QStringLiteral("apple_silicon") : QStringLiteral("intel");
}

namespace ChipDetector {

Chip fromMachine(const QString& machine)
{
    return machine == QLatin1String("aarch64") || machine == QLatin1String("arm64") ? Chip::AppleSilicon
                                                                                    : Chip::Intel;
}

Chip detect()
{
    struct utsname name {};
    // A failed call gives the same answer as an unknown machine name.
    if (::uname(&name) != 0)
        return Chip::Intel;
    return fromMachine(QString::fromLatin1(name.machine));
}

} // namespace ChipDetector

namespace DeviceInfo {
namespace {

QString readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The cap bounds the memory used whatever the file holds.
    return QString::fromUtf8(file.read(64 * 1024));
}

QString osReleaseValue(const QString& text, const QString& key)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Matching from the line's start with the "=" included keeps NAME from matching
        // PRETTY_NAME=, and VERSION_ID from matching VERSION=. The first matching line wins.
        if (!line.startsWith(key + QLatin1Char('=')))
            continue;
        QString value = line.mid(key.size() + 1).trimmed();
        // The size check stops a lone quote from counting as both ends of a pair. "12" in quotes
        // becomes 12; a value with unequal ends stays as it is.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

QString appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("?") : version;
}

QString osVersionFrom(const QString& osReleaseText, const QString& kernelVersion)
{
    const QString name = osReleaseValue(osReleaseText, QStringLiteral("NAME"));
    const QString version = osReleaseValue(osReleaseText, QStringLiteral("VERSION_ID"));
    // Without a name the version is dropped too, even if os-release gave one.
    if (name.isEmpty())
        return QStringLiteral("Linux ") + kernelVersion;
    return version.isEmpty() ? name : name + QLatin1Char(' ') + version;
}

QString osVersion()
{
    QString release = readSmallFile(QStringLiteral("/etc/os-release"));
    if (release.isEmpty())
        release = readSmallFile(QStringLiteral("/usr/lib/os-release"));
    return osVersionFrom(release, QSysInfo::kernelVersion());
}

QString deviceModelFrom(const QString& dmiProductName)
{
    const QString model = dmiProductName.trimmed();
    return model.isEmpty() ? QStringLiteral("?") : model;
}

QString deviceModel()
{
    return deviceModelFrom(readSmallFile(QStringLiteral("/sys/class/dmi/id/product_name")));
}

qint64 physicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which becomes 0 here, and 0 bytes then counts as low memory.
    // Widening before the multiplication avoids overflow where long has 32 bits.
    return pages > 0 && pageSize > 0 ? qint64(pages) * qint64(pageSize) : 0;
}

int ramGbFor(qint64 bytes)
{
    return int(std::round(double(bytes) / 1073741824.0));
}

int ramGb()
{
    return ramGbFor(physicalMemoryBytes());
}

bool isLowMemoryForLLM(qint64 bytes)
{
    // Compares bytes, not the rounded figure: 16700000000 bytes is about 15.55 GiB, so ramGbFor()
    // gives 16 while this still says low.
    return bytes < 17179869184LL;
}

bool isLowMemoryForLLM()
{
    return isLowMemoryForLLM(physicalMemoryBytes());
}

QString installID(UserDefaults& defaults)
{
    const QString key = QStringLiteral("deviceInstallID");
    if (const auto stored = defaults.stringValue(key))
        return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Stored before it is returned, so later calls find the same identifier.
    defaults.setValue(key, made);
    return made;
}

} // namespace DeviceInfo
