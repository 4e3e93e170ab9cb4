/*
 * Drives the permissions page and the hotkey page as single widgets, with scripted services in
 * place of the desktop. For permissions, a test sets readings in m_desktop and makeView builds the
 * monitor and the page over them; later changes reach the rows when the manual scheduler advances
 * or a microphone request is answered. For the hotkey, private settings and, on Wayland, a fake
 * desktop source feed the page, and the tests read back its display, recorder and Continue button.
 * Texts are compared in English, so both fixtures set the shared language first, and the test that
 * changes it sets it back.
 */
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/dictation_views/HotkeyRecorder.h"
#include "Murlowe/onboarding/HotkeyDisplay.h"
#include "Murlowe/onboarding/HotkeyOnboardingView.h"
#include "Murlowe/onboarding/OnboardingWidgets.h"
#include "Murlowe/onboarding/PermissionRow.h"
#include "Murlowe/onboarding/PermissionsView.h"
#include "Murlowe/ui/CapsuleButton.h"
#include "OnboardingTestParts.h"
#include "tests/support/FakeDesktopHotkeys.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/PrivateSettings.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

constexpr PermissionReading kGranted{PermissionState::granted, PermissionIssue::none};

// The permissions page on a scripted desktop.
class PermissionsViewTest : public testing::Test {
protected:
    PermissionsViewTest() { LocalizationCenter::shared().setLanguage(AppLanguage::En); }

    // Decides whether makeView fills in the two portal callbacks. Left empty on x11, they leave
    // those rows' buttons to the settings opener.
    enum class Desktop { x11, wayland };

    // On Wayland the paste's and the hotkey's buttons start the portal's dialogs, recorded here.
    PermissionsView& makeView(Desktop desktop = Desktop::x11)
    {
        // The old page goes before the monitor it was built on, which the next line replaces.
        m_view.reset();
        m_monitor = std::make_unique<PermissionsMonitor>(m_desktop.monitorServices(m_scheduler));
        PermissionsView::Services services{.monitor = *m_monitor,
                                           .relaunch = m_desktop.relaunch(),
                                           .settings = m_opener,
                                           .requestMicrophone = [this] {
                                               ++m_desktop.micRequests;
                                               // The answer is written into the scripted reading
                                               // before the call returns, so what the monitor reads
                                               // next agrees with what the request reported.
                                               m_desktop.mic = m_answer;
                                               // Only a full grant counts as success; an
                                               // undetermined answer returns false just as a denied
                                               // one does.
                                               return m_answer.state == PermissionState::granted;
                                           }};
        if (desktop == Desktop::wayland) {
            services.requestAccessibility = [this] { m_portalDialogs << QStringLiteral("consent"); };
            services.requestInputMonitoring = [this] { m_portalDialogs << QStringLiteral("shortcuts"); };
        }
        m_view = std::make_unique<PermissionsView>(std::move(services), [this] { ++m_continues; });
        // Needed by the tests below: polling runs only on a shown page, and a child's isVisible()
        // is false while its parent is hidden.
        m_view->show();
        return *m_view;
    }

    // Members are destroyed from the last to the first, so the page goes first, then its monitor,
    // and only then the opener, the desktop and the scheduler they work with.
    ManualScheduler m_scheduler;
    ScriptedDesktop m_desktop;
    // The opener's callbacks point into m_desktop, which therefore has to be declared above it.
    SystemSettingsOpener m_opener{m_desktop.openerServices()};
    // The reading a microphone request leaves behind; a test may change it before the click.
    PermissionReading m_answer = kGranted;
    int m_continues = 0;
    QStringList m_portalDialogs;
    std::unique_ptr<PermissionsMonitor> m_monitor;
    std::unique_ptr<PermissionsView> m_view;
};

// One case: the three readings the page opens with, then what it must show for them.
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

// The note and the Continue label both follow allGranted, while Continue itself stays enabled in
// every case, so a missing grant never traps the user. NoSyntheticInput, for example, has only the
// paste grant denied: allGranted is false, the restart button and the note show, Continue reads
// "Continue anyway", and the microphone row has no button.
TEST_P(GrantStates, DecideTheRowsTheRestartTheNoteAndTheContinueLabel)
{
    const Grants& grants = GetParam();
    m_desktop.mic = grants.mic;
    m_desktop.ax = grants.ax;
    m_desktop.input = grants.input;
    // Built after the readings are set, and the clock is not advanced, so the checks see what the
    // page shows on opening.
    PermissionsView& view = makeView();

    EXPECT_EQ(view.allGranted(), grants.allGranted);
    EXPECT_EQ(view.restartButton()->isVisible(), grants.restart);
    EXPECT_EQ(view.isNoteShown(), !grants.allGranted);
    EXPECT_EQ(view.continueButton()->text(), grants.allGranted ? u"Continue"_qs : u"Continue anyway"_qs);
    EXPECT_TRUE(view.continueButton()->isEnabled());
    // The text of a hidden button is ignored, which lets an empty string in the table mean that
    // there is no button.
    const QString micButton =
        view.microphoneRow()->button()->isVisible() ? view.microphoneRow()->button()->text() : QString();
    EXPECT_EQ(micButton, QString::fromUtf8(grants.micButton));
    // Compared even when the button is hidden: "Allow" belongs to an undecided microphone, not to
    // this row.
    EXPECT_NE(view.accessibilityRow()->button()->text(), u"Allow"_qs);
}

// Undetermined and not denied, which is why its button asks with "Allow" where a refused
// microphone gets "Open settings".
constexpr PermissionReading kNoDevice{PermissionState::undetermined, PermissionIssue::noInputDevice};
constexpr PermissionReading kRefused{PermissionState::denied, PermissionIssue::captureRefused};
constexpr PermissionReading kWayland{PermissionState::denied, PermissionIssue::waylandSession};
constexpr PermissionReading kNoXTest{PermissionState::denied, PermissionIssue::noXTest};

// A missing microphone alone does not bring up the restart button; a missing paste or hotkey grant
// does. The names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Permissions, GrantStates,
    testing::Values(Grants{"AllGranted", kGranted, kGranted, kGranted, true, false, ""},
                    Grants{"MicrophoneRefused", kRefused, kGranted, kGranted, false, false, "Open settings"},
                    Grants{"NoMicrophoneYet", kNoDevice, kGranted, kGranted, false, false, "Allow"},
                    Grants{"NoSyntheticInput", kGranted, kNoXTest, kGranted, false, true, ""},
                    Grants{"Wayland", kGranted, kWayland, kWayland, false, true, ""}),
    [](const testing::TestParamInfo<Grants>& param) { return std::string(param.param.name); });

// The clock is not advanced here: the row turns to granted because the page takes in the answer
// right after the request, without waiting for the next poll.
TEST_F(PermissionsViewTest, AskingForAnUndecidedMicrophoneShowsTheAnswerAtOnce)
{
    m_desktop.mic = kNoDevice;
    PermissionsView& view = makeView();
    view.microphoneRow()->button()->click();
    EXPECT_EQ(m_desktop.micRequests, 1);
    EXPECT_EQ(view.microphoneRow()->state(), PermissionState::granted);
    EXPECT_TRUE(view.allGranted());
    // An undecided grant is asked for directly, so no settings tool is started.
    EXPECT_TRUE(m_desktop.opened.isEmpty());
}

TEST_F(PermissionsViewTest, ADeniedGrantOpensTheDesktopsSettingsAndAskingForNothing)
{
    // The only tool findExecutable will find; it answers with "/usr/bin/" put before the name.
    m_desktop.installedTools = {u"gnome-control-center"_qs};
    m_desktop.mic = kRefused;
    m_desktop.ax = kNoXTest;
    m_desktop.input = kNoXTest;
    PermissionsView& view = makeView();
    view.microphoneRow()->button()->click();
    view.accessibilityRow()->button()->click();
    view.inputMonitoringRow()->button()->click();
    // A refused microphone is not asked for again: its click goes to the sound pane. The paste and
    // hotkey rows both lead to the keyboard pane, so the list below holds it twice, in click
    // order.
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
    // One second of manual time is enough to reach a poll, which is the only way this change can
    // get to the page.
    m_scheduler.advance(1.0);
    EXPECT_EQ(view.accessibilityRow()->state(), PermissionState::granted);
    EXPECT_FALSE(view.restartButton()->isVisible());

    // The grant is taken away again, so a poll brings the restart button back before it is
    // clicked. This also shows that rows follow a lost grant.
    m_desktop.ax = kNoXTest;
    m_scheduler.advance(1.0);
    view.restartButton()->click();
    EXPECT_EQ(m_desktop.relaunches, 1);
    // Asking for a relaunch does not use up the page: Continue still works afterwards.
    view.continueButton()->click();
    EXPECT_EQ(m_continues, 1);
}

// Wayland: the rows say what the desktop still needs, offer its own dialogs, and say plainly when the
// command-line actions stand in for the shortcuts.
TEST_F(PermissionsViewTest, OnWaylandTheRowsNameWhatTheDesktopNeedsAndStartItsDialogs)
{
    m_desktop.ax = {PermissionState::undetermined, PermissionIssue::consentNeeded};
    m_desktop.input = {PermissionState::denied, PermissionIssue::shortcutsUnbound};
    PermissionsView& view = makeView(Desktop::wayland);
    // Both references are kept across the polls below, which works because new readings update the
    // rows in place.
    PermissionRow& paste = *view.accessibilityRow();
    PermissionRow& hotkey = *view.inputMonitoringRow();
    EXPECT_EQ(paste.issueText(), L(u"perm.issue.consent_needed"_qs));
    EXPECT_EQ(paste.button()->text(), L(u"perm.action.request"_qs));
    EXPECT_EQ(hotkey.issueText(), L(u"perm.issue.shortcuts_unbound"_qs));
    EXPECT_EQ(hotkey.button()->text(), L(u"perm.action.bind"_qs));
    paste.button()->click();
    hotkey.button()->click();
    // Each button reaches its own callback, in click order, and the settings opener stays unused.
    EXPECT_EQ(m_portalDialogs, (QStringList{u"consent"_qs, u"shortcuts"_qs}));
    EXPECT_TRUE(m_desktop.opened.isEmpty());

    // Consent that was refused can be asked for again: the state is now denied, yet the button
    // keeps its request text and does not turn into a way to the settings.
    m_desktop.ax = {PermissionState::denied, PermissionIssue::consentRefused};
    m_desktop.input = {PermissionState::granted, PermissionIssue::commandLineActions};
    m_scheduler.advance(1.0);
    EXPECT_EQ(paste.issueText(), L(u"perm.issue.consent_refused"_qs));
    EXPECT_EQ(paste.button()->text(), L(u"perm.action.request"_qs));
    // Granted, but with an issue text all the same: the row carries the command to bind, and needs
    // no button.
    EXPECT_EQ(hotkey.state(), PermissionState::granted);
    EXPECT_TRUE(hotkey.issueText().contains(u"murlowe --dictation=press"_qs))
        << hotkey.issueText().toStdString();
    EXPECT_FALSE(hotkey.button()->isVisible());

    // Nothing on this desktop can send keys: the row explains, and offers no button that could not help.
    m_desktop.ax = {PermissionState::denied, PermissionIssue::noPortal};
    m_scheduler.advance(1.0);
    EXPECT_EQ(paste.issueText(), L(u"perm.issue.no_portal"_qs));
    EXPECT_FALSE(paste.button()->isVisible());
}

TEST_F(PermissionsViewTest, PollingRunsOnlyWhileThePageIsShown)
{
    PermissionsView& view = makeView();
    EXPECT_TRUE(view.monitor().isPolling());
    view.hide();
    EXPECT_FALSE(view.monitor().isPolling());
    // Hiding has to cancel the scheduled poll, not just ignore it when it comes.
    EXPECT_EQ(m_scheduler.pendingCount(), 0);
}

// The hotkey page bound to the settings of a private home.
class HotkeyOnboardingViewTest : public testing::Test, protected PrivateSettings {
protected:
    HotkeyOnboardingViewTest() { LocalizationCenter::shared().setLanguage(AppLanguage::En); }

    int m_continues = 0;
};

// A hotkey as the settings store it, as the page shows it, and whether the page lets the user go
// on.
struct Shown {
    const char* name;
    const char* token;
    const char* display;
    bool canContinue;
};

class HotkeysShown : public HotkeyOnboardingViewTest, public testing::WithParamInterface<Shown> {};

TEST_P(HotkeysShown, AsKeyCapsWithTheContinueFollowingEmptiness)
{
    // Stored before the page is built, so this covers the first reading of the setting and not a
    // later change.
    m_settings.setPttHotkey(QString::fromUtf8(GetParam().token));
    HotkeyOnboardingView view(m_settings, [this] { ++m_continues; });
    view.show();
    EXPECT_EQ(view.displayText(), QString::fromUtf8(GetParam().display));
    EXPECT_EQ(view.continueButton()->isEnabled(), GetParam().canContinue);
    // Clicked in every case: a disabled button ignores click(), so the count stays 0 for the empty
    // hotkey.
    view.continueButton()->click();
    EXPECT_EQ(m_continues, GetParam().canContinue ? 1 : 0);
}

// The stored "<ctrl>+<shift>+<f5>" reads "Ctrl+Shift+F5", and "<cmd>" reads "Super". An empty
// setting shows a dash and blocks Continue.
INSTANTIATE_TEST_SUITE_P(Hotkey, HotkeysShown,
                         testing::Values(Shown{"Default", "<alt>+<cmd>", "Alt+Super", true},
                                         Shown{"WithKey", "<ctrl>+<shift>+<f5>", "Ctrl+Shift+F5", true},
                                         Shown{"Empty", "", "—", false}),
                         [](const testing::TestParamInfo<Shown>& param) {
                             return std::string(param.param.name);
                         });

// Whether a label of `view` on screen reads `text`.
bool shows(const QWidget& view, const QString& text)
{
    // Searches the whole tree below the view. The view itself must be shown, or no label counts as
    // visible.
    const QList<QLabel*> labels = view.findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(),
                       [&](const QLabel* label) { return label->isVisible() && label->text() == text; });
}

// Follows one page through three desktop states, unbound, bound and command line, without building
// it anew, so each change has to arrive through the source's own notice.
TEST_F(HotkeyOnboardingViewTest, OnWaylandTheStepShowsTheDesktopsBindingOrTheCommands)
{
    FakeDesktopHotkeys wayland;
    FakeHotkeySource& desktop = *wayland.desktop;
    HotkeyOnboardingView view(
        m_settings, [this] { ++m_continues; }, wayland.hotkeys.get());
    view.show();
    // With a desktop source the page shows the desktop's binding, so it reads a dash until there
    // is one.
    EXPECT_EQ(view.displayText(), u"—"_qs);
    EXPECT_EQ(view.recorder()->guidance(), L(u"settings.hotkey.desktop.unbound"_qs));
    // The hotkeys are armed only once onboarding ends: this click has the desktop bind them now.
    view.recorder()->button()->click();
    EXPECT_EQ(desktop.startAttempts, 1);
    // The keys are the desktop's to choose here, so the click must not start capturing a key
    // press.
    EXPECT_FALSE(view.recorder()->isRecording());

    // One change has to reach the display, the recorder's button and Continue together.
    desktop.bind(HotkeySource::Shortcut::pushToTalk, u"Alt+Super"_qs);
    EXPECT_EQ(view.displayText(), u"Alt+Super"_qs);
    EXPECT_EQ(view.recorder()->buttonText(), u"Alt+Super"_qs);
    EXPECT_TRUE(view.continueButton()->isEnabled());

    desktop.setMechanism(HotkeySource::Mechanism::commandLine);
    EXPECT_FALSE(view.findChild<HotkeyDisplay*>()->isVisible());
    // Nothing to hold here: the page says to bind the commands.
    EXPECT_TRUE(shows(view, L(u"onboarding.hotkey.subtitle.command"_qs)));
    // The usual subtitle must be gone, not just joined by the one about commands.
    EXPECT_FALSE(shows(view, L(u"onboarding.hotkey.subtitle"_qs)));
    EXPECT_TRUE(view.recorder()->guidance().contains(u"murlowe --dictation=release"_qs));
    // Continue stays usable with the key display hidden, since the commands take the hotkey's
    // place.
    view.continueButton()->click();
    EXPECT_EQ(m_continues, 1);

    // A change of language makes the recorder anew; it still follows the desktop.
    LocalizationCenter::shared().setLanguage(AppLanguage::Ru);
    view.retranslate();
    // The recorder is fetched from the view again, as a pointer kept from before retranslate()
    // would name the old one.
    EXPECT_TRUE(view.recorder()->guidance().contains(u"murlowe --dictation=press"_qs));
    // isHidden() reads the button's own state, whereas isVisible() would also be false under a
    // hidden parent.
    EXPECT_TRUE(view.recorder()->button()->isHidden());
    // The language is shared by the whole process, so it is put back for whatever runs next.
    LocalizationCenter::shared().setLanguage(AppLanguage::En);
}

TEST_F(HotkeyOnboardingViewTest, ARecordedHotkeyGoesStraightIntoTheSettings)
{
    HotkeyOnboardingView view(m_settings, [] {});
    view.show();
    view.recorder()->button()->click();
    // The click before this started recording, so the chord is taken as the new hotkey.
    // Ctrl+Shift+K is stored as "<ctrl>+<shift>+k": modifiers in angle brackets, the letter bare
    // and in lower case.
    QTest::keyClick(view.recorder()->button(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m_settings.pttHotkey(), u"<ctrl>+<shift>+k"_qs);
    EXPECT_EQ(view.displayText(), u"Ctrl+Shift+K"_qs);

    // Escape while recording leaves everything as it was.
    view.recorder()->button()->click();
    // The second recording starts with a hotkey already stored, so a cancel that cleared or
    // rewrote it would show in both checks.
    QTest::keyClick(view.recorder()->button(), Qt::Key_Escape);
    EXPECT_EQ(m_settings.pttHotkey(), u"<ctrl>+<shift>+k"_qs);
    EXPECT_EQ(view.displayText(), u"Ctrl+Shift+K"_qs);
}

} // namespace
