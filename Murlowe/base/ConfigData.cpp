/*
 * Converts the settings between their stored JSON object and the struct, with the member
 * initialisers as the single source of defaults. Reading runs through one JsonReader that gathers
 * failures, so the result is checked once at the end and no half-read struct gets out.
 */
#include "Murlowe/base/ConfigData.h"

#include "Murlowe/base/JsonReader.h"

const ConfigData& ConfigData::defaults()
{
    // Built on the first call, which C++ makes thread-safe, and kept until exit, so callers may
    // hold the reference.
    static const ConfigData data;
    return data;
}

std::optional<ConfigData> ConfigData::fromJson(const QJsonValue& value)
{
    const ConfigData& fallback = defaults();
    JsonReader reader(value);
    ConfigData data;
    data.enabled = reader.requiredBool(QStringLiteral("enabled"));
    data.mode = reader.requiredString(QStringLiteral("mode"));
    data.hotkey = reader.requiredString(QStringLiteral("hotkey"));
    data.toggleHotkey = reader.requiredString(QStringLiteral("toggle_hotkey"));
    data.launchAtLogin = reader.requiredBool(QStringLiteral("launch_at_login"));
    // From here on a missing member is no failure, so a file written before a setting existed
    // still loads: without "show_in_dock" the result is true, while a string there fails the read.
    data.showInDock = reader.optionalBool(QStringLiteral("show_in_dock")).value_or(fallback.showInDock);
    data.language = reader.optionalString(QStringLiteral("language")).value_or(fallback.language);
    data.speechLanguage =
        reader.optionalString(QStringLiteral("speech_language")).value_or(fallback.speechLanguage);
    data.recognitionModel =
        reader.optionalString(QStringLiteral("recognition_model")).value_or(fallback.recognitionModel);
    data.playSound = reader.optionalBool(QStringLiteral("play_sound")).value_or(fallback.playSound);
    data.inputDeviceUID =
        reader.optionalString(QStringLiteral("input_device_uid")).value_or(fallback.inputDeviceUID);
    data.trimTrailingPeriod =
        reader.optionalBool(QStringLiteral("trim_trailing_period")).value_or(fallback.trimTrailingPeriod);
    data.saveHistory = reader.optionalBool(QStringLiteral("save_history")).value_or(fallback.saveHistory);
    data.autoInstallUpdates =
        reader.optionalBool(QStringLiteral("auto_install_updates")).value_or(fallback.autoInstallUpdates);
    data.smartPostProcessing =
        reader.optionalBool(QStringLiteral("smart_post_processing")).value_or(fallback.smartPostProcessing);
    // Must come after the last read, since any of them can fail the reader.
    if (!reader.ok())
        return std::nullopt;
    return data;
}

QJsonObject ConfigData::toJson() const
{
    // Each key must match the one fromJson() reads. A mismatch in an optional key would silently
    // bring back the default at the next load; in a required one it would reject the whole file.
    return QJsonObject{
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("mode"), mode},
        {QStringLiteral("hotkey"), hotkey},
        {QStringLiteral("toggle_hotkey"), toggleHotkey},
        {QStringLiteral("launch_at_login"), launchAtLogin},
        {QStringLiteral("show_in_dock"), showInDock},
        {QStringLiteral("language"), language},
        {QStringLiteral("speech_language"), speechLanguage},
        {QStringLiteral("recognition_model"), recognitionModel},
        {QStringLiteral("play_sound"), playSound},
        {QStringLiteral("input_device_uid"), inputDeviceUID},
        {QStringLiteral("trim_trailing_period"), trimTrailingPeriod},
        {QStringLiteral("save_history"), saveHistory},
        {QStringLiteral("auto_install_updates"), autoInstallUpdates},
        {QStringLiteral("smart_post_processing"), smartPostProcessing},
    };
}
