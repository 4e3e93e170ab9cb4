#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// The fifteen settings as config.json keeps them: enumerations by raw value, hotkeys in their
// token form ("<alt>+<cmd>"). Nothing is validated here; the settings model decides what a value
// means.
struct ConfigData {
    bool enabled = true;
    QString mode = QStringLiteral("classic");
    QString hotkey = QStringLiteral("<alt>+<cmd>");
    QString toggleHotkey = QStringLiteral("<ctrl>+<shift>");
    bool launchAtLogin = true;
    bool showInDock = true;
    QString language = QStringLiteral("system");
    QString speechLanguage = QStringLiteral("auto");
    QString recognitionModel = QStringLiteral("fast");
    bool playSound = false;
    QString inputDeviceUID = QStringLiteral("builtin");
    bool trimTrailingPeriod = false;
    bool saveHistory = true;
    bool autoInstallUpdates = true;
    bool smartPostProcessing = false;

    // The settings of a first launch.
    static const ConfigData& defaults();

    // "enabled", "mode", "hotkey", "toggle_hotkey" and "launch_at_login" are required; the others
    // take their default when missing or null. A value of another JSON type rejects the whole file.
    static std::optional<ConfigData> fromJson(const QJsonValue& value);
    QJsonObject toJson() const;

    bool operator==(const ConfigData& other) const = default;
};
