#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/dictation/HotkeyRecorder.h"
#include "Murlowe/glossary/GlossaryWidgets.h"
#include "Murlowe/onboarding/HotkeyOnboardingView.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/onboarding/PermissionRow.h"
#include "Murlowe/onboarding/PermissionsView.h"
#include "OnboardingTestParts.h"
#include "tests/base/PrivateHome.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/RecordingAutostart.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr PermissionReading kGranted{PermissionState::granted, PermissionIssue::none};

// The permissions page on a scripted desktop.
class PermissionsViewTest : public testing::Test {
protected:
    PermissionsViewTest() { LocalizationCenter::shared().setLanguage(AppLanguage::En); }

    PermissionsView& makeView()
    {
        m_view = std::make_unique<PermissionsView>(
            PermissionsView::Services{.monitor = m_desktop.monitorServices(m_scheduler),
                                      .settings = m_opener,
                                      .requestMicrophone =
                                          [this] {
                                              ++m_desktop.micRequests;
                                              m_desktop.mic = m_answer;
                                              return m_answer.state == PermissionState::granted;
                                          }},
            [this] { ++m_continues; });
        m_view->show();
        return *m_view;
    }

    ManualScheduler m_scheduler;
    ScriptedDesktop m_desktop;
    SystemSettingsOpener m_opener{m_desktop.openerServices()};
    PermissionReading m_answer = kGranted;
    int m_continues = 0;
    std::unique_ptr<PermissionsView> m_view;
};

struct Grants {
    const char* name;
    PermissionReading mic;
    PermissionReading ax;
    PermissionReading input;
    bool allGranted;
    bool restart;
    const char* micButton; // empty: the row shows its check mark
};

class GrantStates : public PermissionsViewTest, public testing::WithParamInterface<Grants> {};

TEST_P(GrantStates, DecideTheRowsTheRestartTheNoteAndTheContinueLabel)
{
    const Grants& grants = GetParam();
    m_desktop.mic = grants.mic;
    m_desktop.ax = grants.ax;
    m_desktop.input = grants.input;
    PermissionsView& view = makeView();

    EXPECT_EQ(view.allGranted(), grants.allGranted);
    EXPECT_EQ(view.restartButton()->isVisible(), grants.restart);
    EXPECT_EQ(view.isNoteShown(), !grants.allGranted);
    EXPECT_EQ(view.continueButton()->text(), grants.allGranted ? u"Continue"_qs : u"Continue anyway"_qs);
    EXPECT_TRUE(view.continueButton()->isEnabled());
    const QString micButton =
        view.microphoneRow()->button()->isVisible() ? view.microphoneRow()->button()->text() : QString();
    EXPECT_EQ(micButton, QString::fromUtf8(grants.micButton));
    EXPECT_NE(view.accessibilityRow()->button()->text(), u"Allow"_qs);
}

constexpr PermissionReading kNoDevice{PermissionState::undetermined, PermissionIssue::noInputDevice};
constexpr PermissionReading kRefused{PermissionState::denied, PermissionIssue::captureRefused};
constexpr PermissionReading kWayland{PermissionState::denied, PermissionIssue::waylandSession};
constexpr PermissionReading kNoXTest{PermissionState::denied, PermissionIssue::noXTest};

INSTANTIATE_TEST_SUITE_P(
    Permissions, GrantStates,
    testing::Values(Grants{"AllGranted", kGranted, kGranted, kGranted, true, false, ""},
                    Grants{"MicrophoneRefused", kRefused, kGranted, kGranted, false, false, "Open settings"},
                    Grants{"NoMicrophoneYet", kNoDevice, kGranted, kGranted, false, false, "Allow"},
                    Grants{"NoSyntheticInput", kGranted, kNoXTest, kGranted, false, true, ""},
                    Grants{"Wayland", kGranted, kWayland, kWayland, false, true, ""}),
    [](const testing::TestParamInfo<Grants>& param) { return std::string(param.param.name); });

TEST_F(PermissionsViewTest, AskingForAnUndecidedMicrophoneShowsTheAnswerAtOnce)
{
    m_desktop.mic = kNoDevice;
    PermissionsView& view = makeView();
    view.microphoneRow()->button()->click();
    EXPECT_EQ(m_desktop.micRequests, 1);
    EXPECT_EQ(view.microphoneRow()->state(), PermissionState::granted);
    EXPECT_TRUE(view.allGranted());
    EXPECT_TRUE(m_desktop.opened.isEmpty());
}

TEST_F(PermissionsViewTest, ADeniedGrantOpensTheDesktopsSettingsAndAskingForNothing)
{
    m_desktop.installedTools = {u"gnome-control-center"_qs};
    m_desktop.mic = kRefused;
    m_desktop.ax = kNoXTest;
    m_desktop.input = kNoXTest;
    PermissionsView& view = makeView();
    view.microphoneRow()->button()->click();
    view.accessibilityRow()->button()->click();
    view.inputMonitoringRow()->button()->click();
    EXPECT_EQ(m_desktop.micRequests, 0);
    EXPECT_EQ(m_desktop.opened, (QStringList{u"/usr/bin/gnome-control-center sound"_qs,
                                             u"/usr/bin/gnome-control-center keyboard"_qs,
                                             u"/usr/bin/gnome-control-center keyboard"_qs}));
}

TEST_F(PermissionsViewTest, AGrantMadeElsewhereShowsAtTheNextTickAndTheRestartRelaunches)
{
    m_desktop.ax = kNoXTest;
    PermissionsView& view = makeView();
    ASSERT_TRUE(view.restartButton()->isVisible());
    m_desktop.ax = kGranted;
    m_scheduler.advance(1.0);
    EXPECT_EQ(view.accessibilityRow()->state(), PermissionState::granted);
    EXPECT_FALSE(view.restartButton()->isVisible());

    m_desktop.ax = kNoXTest;
    m_scheduler.advance(1.0);
    view.restartButton()->click();
    EXPECT_EQ(m_desktop.relaunches, 1);
    view.continueButton()->click();
    EXPECT_EQ(m_continues, 1);
}

TEST_F(PermissionsViewTest, PollingRunsOnlyWhileThePageIsShown)
{
    PermissionsView& view = makeView();
    EXPECT_TRUE(view.monitor().isPolling());
    view.hide();
    EXPECT_FALSE(view.monitor().isPolling());
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
}

// The hotkey page bound to the settings of a private home.
class HotkeyOnboardingViewTest : public testing::Test {
protected:
    HotkeyOnboardingViewTest() { LocalizationCenter::shared().setLanguage(AppLanguage::En); }

    PrivateHome m_home;
    RecordingAutostart m_autostart;
    UserDefaults m_defaults{m_home.path(QStringLiteral("config/Murlowe/defaults.ini"))};
    LocalizationCenter m_localization{QStringLiteral(":/l10n"), {QStringLiteral("en")}};
    AppSettings m_settings{AppSettings::Services{m_autostart, m_defaults, m_localization}};
    int m_continues = 0;
};

struct Shown {
    const char* name;
    const char* token;
    const char* display;
    bool canContinue;
};

class HotkeysShown : public HotkeyOnboardingViewTest, public testing::WithParamInterface<Shown> {};

TEST_P(HotkeysShown, AsKeyCapsWithTheContinueFollowingEmptiness)
{
    m_settings.setPttHotkey(QString::fromUtf8(GetParam().token));
    HotkeyOnboardingView view(m_settings, [this] { ++m_continues; });
    view.show();
    EXPECT_EQ(view.displayText(), QString::fromUtf8(GetParam().display));
    EXPECT_EQ(view.continueButton()->isEnabled(), GetParam().canContinue);
    view.continueButton()->click();
    EXPECT_EQ(m_continues, GetParam().canContinue ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Hotkey, HotkeysShown,
                         testing::Values(Shown{"Default", "<alt>+<cmd>", "Alt+Super", true},
                                         Shown{"WithKey", "<ctrl>+<shift>+<f5>", "Ctrl+Shift+F5", true},
                                         Shown{"Empty", "", "—", false}),
                         [](const testing::TestParamInfo<Shown>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(HotkeyOnboardingViewTest, ARecordedHotkeyGoesStraightIntoTheSettings)
{
    HotkeyOnboardingView view(m_settings, [] {});
    view.show();
    view.recorder()->button()->click();
    QTest::keyClick(view.recorder()->button(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m_settings.pttHotkey(), u"<ctrl>+<shift>+k"_qs);
    EXPECT_EQ(view.displayText(), u"Ctrl+Shift+K"_qs);

    // Escape while recording leaves everything as it was.
    view.recorder()->button()->click();
    QTest::keyClick(view.recorder()->button(), Qt::Key_Escape);
    EXPECT_EQ(m_settings.pttHotkey(), u"<ctrl>+<shift>+k"_qs);
    EXPECT_EQ(view.displayText(), u"Ctrl+Shift+K"_qs);
}

} // namespace
