#pragma once

#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/RecordingAutostart.h"

// The settings as the program makes them, on a private home, with texts in English and the start
// at login recorded instead of written. A fixture derives from it to have them first of all its
// parts.
class PrivateSettings {
protected:
    PrivateHome m_home;
    RecordingAutostart m_autostart;
    UserDefaults m_defaults{m_home.path(QStringLiteral("config/Murlowe/defaults.ini"))};
    LocalizationCenter m_localization{QStringLiteral(":/l10n"), {QStringLiteral("en")}};
    AppSettings m_settings{AppSettings::Services{m_autostart, m_defaults, m_localization}};
};
