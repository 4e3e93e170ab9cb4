#include "Murlowe/base/AppSettings.h"

#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/base/LaunchAtLogin.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/SharedInstance.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/base/WhisperLanguage.h"

#include <QSet>
#include <atomic>
#include <mutex>

namespace {

// The mirrors are written on the main thread and read anywhere: atomics, and the one string
// behind a lock so it is never read while being replaced.
struct Mirrors {
    std::atomic<bool> showInDock{ConfigData::defaults().showInDock};
    std::atomic<bool> playSound{ConfigData::defaults().playSound};
    std::atomic<bool> trimTrailingPeriod{ConfigData::defaults().trimTrailingPeriod};
    std::atomic<bool> saveHistory{ConfigData::defaults().saveHistory};
    std::atomic<bool> smartPostProcessing{ConfigData::defaults().smartPostProcessing};
    std::mutex inputDeviceMutex;
    QString inputDeviceUID = ConfigData::defaults().inputDeviceUID;

    void setInputDeviceUID(const QString& uid)
    {
        std::lock_guard lock(inputDeviceMutex);
        inputDeviceUID = uid;
    }
};

Mirrors& mirrors()
{
    static Mirrors instance;
    return instance;
}

// The token reader's rule: nothing left once lower-cased and stripped of spaces means no hotkey.
bool isBlankHotkey(const QString& tokenForm)
{
    return tokenForm.toLower().remove(QLatin1Char(' ')).isEmpty();
}

QSet<QString> modifierTokens(const QString& tokenForm)
{
    static const QSet<QString> modifiers{QStringLiteral("<ctrl>"), QStringLiteral("<alt>"),
                                         QStringLiteral("<shift>"), QStringLiteral("<cmd>")};
    QSet<QString> found;
    const QStringList pieces =
        tokenForm.toLower().remove(QLatin1Char(' ')).split(QLatin1Char('+'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        if (modifiers.contains(piece))
            found.insert(piece);
    }
    return found;
}

const QString kAutostartFlag = QStringLiteral("migration.autostartDefaultOn.v030");
const QString kMultilingualFlag = QStringLiteral("migration.multilingualDefault.v030");
const QString kDockFlag = QStringLiteral("migration.dockDefaultOn.v1");
const QString kToggleDisjointFlag = QStringLiteral("migration.toggleDisjoint.v1");

} // namespace

QString AppSettings::defaultPttHotkey()
{
    return ConfigData::defaults().hotkey;
}
QString AppSettings::defaultToggleHotkey()
{
    return ConfigData::defaults().toggleHotkey;
}

AppSettings::AppSettings(Services services, QObject* parent) : QObject(parent), m_services(services)
{
    m_isLoading = true;
    const ConfigData stored = ConfigStore::load(&m_configKeptAside);
    m_config = stored;
    m_mode = fromRawValue<RecordingMode>(stored.mode).value_or(RecordingMode::Smart);
    if (isBlankHotkey(stored.hotkey))
        m_config.hotkey = defaultPttHotkey();
    if (isBlankHotkey(stored.toggleHotkey))
        m_config.toggleHotkey = defaultToggleHotkey();
    m_config.launchAtLogin = LaunchAtLogin::isEnabled(m_services.autostart) || stored.launchAtLogin;
    m_language = fromRawValue<AppLanguage>(stored.language).value_or(AppLanguage::System);
    m_speechLanguage = fromRawValue<SpeechLanguage>(stored.speechLanguage).value_or(SpeechLanguage::Auto);
    m_recognitionModel =
        fromRawValue<RecognitionModel>(stored.recognitionModel).value_or(RecognitionModel::Fast);
    Mirrors& mirror = mirrors();
    mirror.showInDock = m_config.showInDock;
    mirror.playSound = m_config.playSound;
    mirror.setInputDeviceUID(m_config.inputDeviceUID);
    mirror.trimTrailingPeriod = m_config.trimTrailingPeriod;
    mirror.saveHistory = m_config.saveHistory;
    mirror.smartPostProcessing = m_config.smartPostProcessing;
    m_isLoading = false;

    runMigrations();
    Whisper::setLanguage(m_speechLanguage);
    QMetaObject::invokeMethod(
        this, [this] { m_services.localization.setLanguage(m_language); }, Qt::QueuedConnection);
}

AppSettings::~AppSettings() = default;

void AppSettings::runMigrations()
{
    UserDefaults& defaults = m_services.defaults;
    const auto firstTime = [&defaults](const QString& flag) {
        if (defaults.boolValue(flag))
            return false;
        defaults.setValue(flag, true);
        return true;
    };
    if (firstTime(kAutostartFlag)) {
        if (launchAtLogin())
            LaunchAtLogin::set(true, m_services.autostart);
        else
            setLaunchAtLogin(true);
    }
    if (firstTime(kMultilingualFlag) && m_speechLanguage == SpeechLanguage::Ru)
        setSpeechLanguage(SpeechLanguage::Auto);
    if (firstTime(kDockFlag) && !showInDock())
        setShowInDock(true);
    if (firstTime(kToggleDisjointFlag) &&
        modifierTokens(pttHotkey()).intersects(modifierTokens(toggleHotkey())))
        setToggleHotkey(defaultToggleHotkey());
}

ConfigData AppSettings::config() const
{
    ConfigData snapshot = m_config;
    snapshot.mode = rawValue(m_mode);
    snapshot.language = rawValue(m_language);
    snapshot.speechLanguage = rawValue(m_speechLanguage);
    snapshot.recognitionModel = rawValue(m_recognitionModel);
    return snapshot;
}

void AppSettings::persist()
{
    if (!m_isLoading)
        ConfigStore::save(config());
}

void AppSettings::setEnabled(bool enabled)
{
    m_config.enabled = enabled;
    emit enabledChanged();
    persist();
}

void AppSettings::setMode(RecordingMode mode)
{
    m_mode = mode;
    emit modeChanged();
    persist();
}

void AppSettings::setPttHotkey(const QString& tokenForm)
{
    m_config.hotkey = tokenForm;
    emit pttHotkeyChanged();
    persist();
}

void AppSettings::setToggleHotkey(const QString& tokenForm)
{
    m_config.toggleHotkey = tokenForm;
    emit toggleHotkeyChanged();
    persist();
}

void AppSettings::setLaunchAtLogin(bool launch)
{
    m_config.launchAtLogin = launch;
    emit launchAtLoginChanged();
    if (m_isLoading)
        return;
    if (!LaunchAtLogin::set(launch, m_services.autostart))
        QMetaObject::invokeMethod(this, &AppSettings::rereadLaunchAtLogin, Qt::QueuedConnection);
    // The asked value is written even after a failure; the switch shows the system's state.
    persist();
}

void AppSettings::rereadLaunchAtLogin()
{
    const bool system = LaunchAtLogin::isEnabled(m_services.autostart);
    if (system == launchAtLogin())
        return;
    m_isLoading = true;
    setLaunchAtLogin(system);
    m_isLoading = false;
}

void AppSettings::setShowInDock(bool show)
{
    m_config.showInDock = show;
    emit showInDockChanged();
    if (m_isLoading)
        return;
    mirrors().showInDock = show;
    persist();
    emit dockPreferenceChanged();
}

void AppSettings::setLanguage(AppLanguage language)
{
    m_language = language;
    emit languageChanged();
    if (m_isLoading)
        return;
    // The centre switches at the next turn, to the value held then; the file is saved first.
    QMetaObject::invokeMethod(
        this, [this] { m_services.localization.setLanguage(m_language); }, Qt::QueuedConnection);
    persist();
}

void AppSettings::setSpeechLanguage(SpeechLanguage language)
{
    m_speechLanguage = language;
    emit speechLanguageChanged();
    persist();
    Whisper::setLanguage(language);
}

void AppSettings::setPlaySound(bool play)
{
    const bool wasOn = m_config.playSound;
    m_config.playSound = play;
    emit playSoundChanged();
    mirrors().playSound = play;
    persist();
    if (!m_isLoading && play && !wasOn)
        QMetaObject::invokeMethod(this, &AppSettings::soundPreviewRequested, Qt::QueuedConnection);
}

void AppSettings::setInputDeviceUID(const QString& uid)
{
    m_config.inputDeviceUID = uid;
    emit inputDeviceUIDChanged();
    mirrors().setInputDeviceUID(uid);
    persist();
}

void AppSettings::setTrimTrailingPeriod(bool trim)
{
    m_config.trimTrailingPeriod = trim;
    emit trimTrailingPeriodChanged();
    mirrors().trimTrailingPeriod = trim;
    persist();
}

void AppSettings::setSaveHistory(bool save)
{
    m_config.saveHistory = save;
    emit saveHistoryChanged();
    mirrors().saveHistory = save;
    persist();
}

void AppSettings::setAutoInstallUpdates(bool install)
{
    m_config.autoInstallUpdates = install;
    emit autoInstallUpdatesChanged();
    if (m_isLoading)
        return;
    persist();
    QMetaObject::invokeMethod(
        this, [this, install] { emit autoInstallRequested(install); }, Qt::QueuedConnection);
}

void AppSettings::setSmartPostProcessing(bool smart)
{
    m_config.smartPostProcessing = smart;
    // Before the change is announced: the local model's host reads the mirror on its own thread.
    mirrors().smartPostProcessing = smart;
    emit smartPostProcessingChanged();
    persist();
}

bool AppSettings::showInDockPreference()
{
    return mirrors().showInDock;
}
bool AppSettings::playSoundPreference()
{
    return mirrors().playSound;
}
bool AppSettings::trimTrailingPeriodPreference()
{
    return mirrors().trimTrailingPeriod;
}
bool AppSettings::saveHistoryPreference()
{
    return mirrors().saveHistory;
}
bool AppSettings::smartPostProcessingPreference()
{
    return mirrors().smartPostProcessing;
}

QString AppSettings::inputDeviceUIDPreference()
{
    Mirrors& mirror = mirrors();
    std::lock_guard lock(mirror.inputDeviceMutex);
    return mirror.inputDeviceUID;
}
