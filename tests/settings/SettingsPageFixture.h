#pragma once

#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/ConfigStore.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/correction/PostProcModelState.h"
#include "Murlowe/downloads/ModelDownloader.h"
#include "Murlowe/settings/SettingsContentView.h"
#include "tests/engines/EngineTestSupport.h"
#include "tests/support/LoopbackFileServer.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/RecordingAutostart.h"
#include "tests/support/ScriptedUpdates.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>
#include <memory>

// A settings page over real settings in a private home, a real model downloader pointed at a
// loopback server, and a machine whose memory and microphones the test decides.
inline constexpr qint64 kGiB = qint64(1) << 30;

class SettingsPageFixture : public testing::Test {
protected:
    SettingsPageFixture()
    {
        LocalizationCenter::shared().setLanguage(AppLanguage::En);
        settings = std::make_unique<AppSettings>(
            AppSettings::Services{autostart, defaults, LocalizationCenter::shared()});
        // The settings hand their language ("system" at first) to the centre at the next turn.
        settings->setLanguage(AppLanguage::En);
        drain();
    }

    ~SettingsPageFixture() override
    {
        page.reset();
        downloader.reset();
        LocalizationCenter::shared().setLanguage(AppLanguage::En);
    }

    ModelDownloader& modelDownloader()
    {
        if (!downloader)
            downloader = std::make_unique<ModelDownloader>(ModelLocations(ConfigStore::directory()),
                                                           unpinnedServer(server.baseUrl(), 10'000));
        return *downloader;
    }

    enum class Shown { yes, no };

    SettingsContentView& makePage(Shown shown = Shown::yes)
    {
        page = std::make_unique<SettingsContentView>(SettingsContentView::Services{
            .settings = *settings,
            .downloader = modelDownloader(),
            .updates = updates,
            .postProc = cleanUpModel,
            .retryCleanUp = [this] { ++cleanUpRetries; },
            .inputDevices = [this] { return devices; },
            .physicalMemoryBytes = [this] { return memoryBytes; },
            .trayShown = [this] { return trayShown; },
            .hotkeys = hotkeys,
        });
        page->resize(720, 900);
        if (shown == Shown::yes)
            page->show();
        return *page;
    }

    // Lets queued work (the language switch, progress reports, layout passes that post further
    // layout passes up the widget tree) run.
    static void drain()
    {
        for (int pass = 0; pass < 8; ++pass)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    PrivateHome home;
    RecordingAutostart autostart;
    UserDefaults defaults{home.path("config/Murlowe/defaults.ini")};
    std::unique_ptr<AppSettings> settings;
    LoopbackFileServer server;
    QList<AudioInputDevice> devices;
    qint64 memoryBytes = 32 * kGiB;
    bool trayShown = true;
    ScriptedUpdates updates;
    PostProcModelState cleanUpModel;
    int cleanUpRetries = 0;
    std::unique_ptr<ModelDownloader> downloader;
    // The hotkeys where the desktop binds them; none: recorded keys, as on X11.
    HotkeyManager* hotkeys = nullptr;
    std::unique_ptr<SettingsContentView> page;
};
