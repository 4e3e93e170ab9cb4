#pragma once

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/account/MockAPIClient.h"
#include "Murlowe/account/WebOAuthSession.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/PermissionSource.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/dictation/DictationStore.h"
#include "Murlowe/glossary/GlossaryManager.h"
#include "Murlowe/glossary/GlossaryOutbox.h"
#include "Murlowe/glossary/GlossaryStore.h"
#include "Murlowe/glossary/HistoryEditLearner.h"
#include "Murlowe/platform/SecretStore.h"
#include "Murlowe/screens/HelpView.h"
#include "Murlowe/screens/HistoryView.h"
#include "Murlowe/screens/HomeView.h"
#include "tests/glossary/ScriptedGlossaryClient.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/FakeHotkeySource.h"
#include "tests/support/ListGlossary.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/MemorySecrets.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingAutostart.h"
#include "tests/support/RecordingUrlOpener.h"
#include "tests/support/ScriptedUpdates.h"

#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Readings set by the test; every request is written to `calls`.
class FakePermissions final : public PermissionSource {
    Q_OBJECT
public:
    PermissionReadings current{PermissionState::granted, PermissionState::granted, PermissionState::granted};
    bool inputNeeded = false;
    bool autoRelaunch = false;
    bool running = false;
    QStringList calls;
    std::function<void()> pendingMicrophoneAnswer;

    void set(PermissionReadings readings);

    PermissionReadings readings() const override { return current; }
    bool needsInputMonitoring() const override { return inputNeeded; }
    void setAutoRelaunchOnMicUnblock(bool relaunch) override { autoRelaunch = relaunch; }
    void start(double intervalSeconds) override;
    void stop() override;
    void refresh() override;
    void requestMicrophone(std::function<void()> answered) override;
    void openMicrophoneSettings() override { calls.append(QStringLiteral("openMicrophoneSettings")); }
    void requestAccessibility() override { calls.append(QStringLiteral("requestAccessibility")); }
    void requestInputMonitoring() override { calls.append(QStringLiteral("requestInputMonitoring")); }
};

// Everything the three screens stand on, made in a temporary folder, with a clock the test sets.
// The service address points at a closed loopback port, so nothing leaves the machine.
class ScreensWorld {
public:
    ScreensWorld();
    ~ScreensWorld();

    // The settings apply their language on a later turn of the event loop; this waits for it.
    void useLanguage(AppLanguage language);
    // Saves the profile the session loads; call before session().
    void saveUser(const QString& email, bool emailConfirmed);
    AuthSession& session();
    // An entry `ageSeconds` old at the current clock.
    void addEntry(const QString& text, double ageSeconds, double durationSeconds = 1);

    HomeView::Services homeServices();
    HistoryView::Services historyServices();
    HelpView::Services helpServices(bool showsDiagnostics = false);

    QTemporaryDir dir;
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(15, 30));
    ManualScheduler scheduler;
    ToastCenter toasts{scheduler};
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.ini"))};
    RecordingAutostart autostart;
    AppSettings settings{AppSettings::Services{autostart, defaults, LocalizationCenter::shared()}};
    DictationStore store{dir.filePath(QStringLiteral("history.json")), [this] { return now; }};
    GlossaryStore glossaryStore{dir.filePath(QStringLiteral("glossary.json"))};
    std::shared_ptr<ScriptedGlossaryClient> glossaryClient = std::make_shared<ScriptedGlossaryClient>();
    GlossaryManager glossary;
    HistoryEditLearner learner;
    FakeClipboard clipboard;
    RecordingUrlOpener urls;
    WebOAuthSession webSignIns{urls};
    FakePermissions permissions;
    FakeHotkeySource hotkeys;
    ScriptedUpdates updates;
    // What the engine says about its speech model: none while it can record.
    std::optional<QString> missingSpeechModel;
    MemorySecrets secrets;
    ListGlossary localGlossary;
    std::shared_ptr<MockAPIClient> api;

private:
    std::unique_ptr<AuthSession> m_session;
};
