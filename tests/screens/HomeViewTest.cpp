/*
 * Builds a HomeView over the test services of a ScreensWorld and compares what it shows with what
 * those services were told. A test changes a setting, the history, the language or the permission
 * readings, and the live view has to follow without being built again. Texts are read back through
 * the view's accessors or its child widgets, and clicks are checked by their effect on the
 * services. The last test swaps the world's permission source for a PermissionsMonitor driven by a
 * hand-advanced scheduler, to count restarts.
 */
#include "Murlowe/screens/BigPowerButton.h"
#include "Murlowe/screens/EmailConfirmationBanner.h"
#include "Murlowe/screens/ModelMissingBanner.h"
#include "Murlowe/screens/PermissionsBanner.h"
#include "Murlowe/screens/RecentEntryRow.h"
#include "Murlowe/screens/StatCard.h"
#include "ScreensWorld.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/ScriptedGrants.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using P = PermissionState;

class HomeViewTest : public testing::Test {
protected:
    // The language lives in a process-wide singleton, so a test that switched to Russian would
    // otherwise leave it to the tests after it.
    ~HomeViewTest() override { LocalizationCenter::shared().setLanguage(AppLanguage::En); }

    // Each call builds a new view and only then destroys the one before, so a HomeView& from an
    // earlier call dangles afterwards. State the view should find on its first look has to be put
    // into `world` before this call.
    HomeView& show()
    {
        view = std::make_unique<HomeView>(world.homeServices());
        view->resize(760, 900);
        view->show();
        QCoreApplication::processEvents();
        return *view;
    }

    // One string per card, value and unit joined by a space, in the order of statCards(): minutes,
    // words, dictations.
    QStringList cardTexts(HomeView& home) const
    {
        QStringList texts;
        for (StatCard* card : home.statCards())
            texts.append(card->value() + QLatin1Char(' ') + card->unit());
        return texts;
    }

    // Lists the banners showing, in child order. A permissions banner is named by its message, so
    // a test can tell which permission it speaks of; the other two kinds need only a fixed word. A
    // child of another type is passed over.
    QStringList bannerKinds(HomeView& home) const
    {
        QCoreApplication::processEvents(); // a widget added to a shown layout shows on the next turn
        QStringList kinds;
        // Direct children only: a deeper search would also walk the labels and buttons inside the
        // banners.
        for (QWidget* child : home.bannerArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // isHidden() asks about the banner itself, where isVisible() would also be false
            // whenever a parent is not shown.
            if (child->isHidden())
                continue;
            if (auto* permissions = qobject_cast<PermissionsBanner*>(child))
                kinds.append(permissions->message());
            else if (qobject_cast<EmailConfirmationBanner*>(child))
                kinds.append(QStringLiteral("email"));
            else if (qobject_cast<ModelMissingBanner*>(child))
                kinds.append(QStringLiteral("model"));
        }
        return kinds;
    }

    // Declared before `view` because members are destroyed in reverse order: the view has to go
    // while the services it was given still exist.
    ScreensWorld world;
    std::unique_ptr<HomeView> view;
};

TEST_F(HomeViewTest, EmptyHistoryShowsZeroesAndTheEmptyText)
{
    HomeView& home = show();
    EXPECT_EQ(cardTexts(home), (QStringList{"0 minutes", "0 words", "0 dictations"}));
    EXPECT_TRUE(home.recentRows().isEmpty());
    const QList<QLabel*> labels = home.findChildren<QLabel*>();
    // Visibility is checked along with the text, since a label that exists but is hidden tells the
    // user nothing.
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [](QLabel* label) {
        return label->isVisible() && label->text() == L(QStringLiteral("home.recent.empty"));
    }));
}

TEST_F(HomeViewTest, ShowsTheTwoNewestEntriesAndFollowsTheStore)
{
    // The arguments after the text are the entry's age and its length, both in seconds: 7200 s is
    // the "2 h ago" below.
    world.addEntry(QStringLiteral("oldest one"), 7200, 30);
    HomeView& home = show();
    ASSERT_EQ(home.recentRows().size(), 1);
    EXPECT_EQ(home.recentRows()[0]->timeText(), QStringLiteral("2 h ago"));

    // These arrive while the view is up and show() is not called again, so the rows and cards can
    // only be right if the view follows the store.
    world.addEntry(QStringLiteral("middle"), 120, 30);
    world.addEntry(QStringLiteral("newest words here"), 0, 30);
    const QList<RecentEntryRow*> rows = home.recentRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->shownText(), QStringLiteral("newest words here"));
    EXPECT_EQ(rows[1]->shownText(), QStringLiteral("middle"));
    // The cards count all three entries although two rows are shown: 3 × 30 s = 90 s, and 2 + 1 +
    // 3 = 6 words.
    EXPECT_EQ(cardTexts(home), (QStringList{"2 minutes", "6 words", "3 dictations"})); // 90 s round up
}

TEST_F(HomeViewTest, UnitsTakeTheRussianPluralFormsAndOnlyTheWeekIsGrouped)
{
    world.useLanguage(AppLanguage::Ru);
    // Counts must rise from row to row, as the loop only adds entries. They cover the Russian
    // rule: 1 and 21 take the singular, 3 the form for 2 to 4, and 5 the form for many, which 11
    // takes too despite its last digit.
    const struct {
        int dictations;
        const char* unit;
    } cases[] = {{1, "диктовка"}, {3, "диктовки"}, {5, "диктовок"}, {11, "диктовок"}, {21, "диктовка"}};
    HomeView& home = show();
    int made = 0;
    for (const auto& c : cases) {
        // Tops the history up to the row's count, adding 1, 2, 2, 6 and 10 entries in turn.
        while (made < c.dictations) {
            world.addEntry(QStringLiteral("слово"), 10 + made, 0);
            ++made;
        }
        EXPECT_EQ(home.statCards()[2]->unit(), QString::fromUtf8(c.unit)) << c.dictations;
        EXPECT_EQ(home.statCards()[2]->value(), QString::number(c.dictations));
    }
    EXPECT_EQ(HomeView::formatNumber(1234567), QStringLiteral("1 234 567"));
    EXPECT_EQ(HomeView::formatNumber(12), QStringLiteral("12"));
}

TEST_F(HomeViewTest, StatusAndHintFollowTheSwitchAndThePushToTalkHotkey)
{
    HomeView& home = show();
    EXPECT_EQ(home.statusText(), QStringLiteral("Dictation is on"));
    // The bars separate the parts of the hint, here the words before the hotkey, the hotkey itself
    // and the words after it.
    EXPECT_EQ(home.hintText(), QStringLiteral("Hold|Alt+Super|and speak"));

    // Changed behind the view's back, not through its button, so the status, the hint and the
    // button all have to take their state from the setting.
    world.settings.setEnabled(false);
    EXPECT_EQ(home.statusText(), QStringLiteral("Dictation is off"));
    EXPECT_EQ(home.hintText(), QStringLiteral("Turn dictation on with the button above"));
    EXPECT_FALSE(home.powerButton()->isOn());
    EXPECT_EQ(HomeView::hotkeyChipText(QString()), QStringLiteral("—"));
}

// The hint names the way that starts a dictation in this session: the hotkey where the keys are read,
// the trigger the desktop bound, or the command to bind where the desktop's own key bindings run it.
TEST_F(HomeViewTest, TheHintNamesTheWayThatWorksInThisSession)
{
    using Mechanism = HotkeySource::Mechanism;
    struct Case {
        Mechanism mechanism;
        const char* bound; // the trigger the desktop bound, if any
        const char* english;
    };
    // The rows share one `world.hotkeys` and nothing here undoes a bind, so the row that binds a
    // trigger comes last.
    const Case cases[] = {
        {Mechanism::rawKeys, "", "Hold|Alt+Super|and speak"},
        {Mechanism::desktopShortcuts, "", "No shortcut is bound yet: choose one in Settings"},
        {Mechanism::commandLine, "", "Bind|murlowe --dictation=toggle|to a key"},
        {Mechanism::desktopShortcuts, "Ctrl+Alt+D", "Hold|Ctrl+Alt+D|and speak"},
    };
    for (const Case& c : cases) {
        // Set before show(), so the new view finds the mechanism when it is built; a trigger, in
        // contrast, is bound under a live view.
        world.hotkeys.setMechanism(c.mechanism);
        HomeView& home = show();
        // The desktop binds after the screen is up: the hint follows.
        if (*c.bound)
            world.hotkeys.bind(HotkeySource::Shortcut::pushToTalk, QString::fromLatin1(c.bound));
        const int index = int(&c - cases);
        EXPECT_EQ(home.hintText(), QString::fromUtf8(c.english)) << index;

        // The same view stays up through the switch, so the hint has to be translated again in
        // place.
        world.useLanguage(AppLanguage::Ru);
        EXPECT_FALSE(home.hintText().contains(QStringLiteral("home.")))
            << index << ": a text missing in Russian";
        // Unequal to the English text, so a silent fall back to English fails too, which the
        // search for a raw key would not catch.
        EXPECT_NE(home.hintText(), QString::fromUtf8(c.english)) << index;
        // Trigger names and the command line are typed or pressed as they stand, so they have to
        // survive the translation.
        if (*c.bound) {
            EXPECT_TRUE(home.hintText().contains(QString::fromLatin1(c.bound))) << index;
        }
        if (c.mechanism == Mechanism::commandLine) {
            EXPECT_TRUE(home.hintText().contains(QStringLiteral("murlowe --dictation=toggle"))) << index;
        }
        // The next turn builds its view in the current language and compares it with English text.
        world.useLanguage(AppLanguage::En);
    }
}

TEST_F(HomeViewTest, ThePowerButtonTakesClicksInsideItsCircleOnly)
{
    HomeView& home = show();
    BigPowerButton* button = home.powerButton();
    // The square holds the whole glow at its brightest; the circle that takes clicks is the diameter's.
    EXPECT_GE(button->width(), 2 * std::ceil(button->look().glowReach()));
    EXPECT_EQ(button->width(), button->height());
    // QRect::center() rounds down: a side of 300 gives 149, and the added pixel brings it to the
    // true middle, 150.
    const QPoint centre = button->rect().center() + QPoint(1, 1);
    EXPECT_TRUE(button->hitButton(centre - QPoint(0, 130))); // the glow, inside the circle
    // 139 is in and 141 is out, which pins the radius to about 140 without depending on how the
    // edge pixel itself is rounded.
    EXPECT_TRUE(button->hitButton(centre + QPoint(139, 0)));
    EXPECT_FALSE(button->hitButton(centre + QPoint(141, 0)));
    // Each offset alone is below the radius, but the distance is 135 × √2, about 191, so a test
    // against the bounding square would wrongly accept it.
    EXPECT_FALSE(button->hitButton(centre - QPoint(135, 135))); // a corner of the disc's square
    button->click();
    EXPECT_FALSE(world.settings.isEnabled());
    // The tooltip names what the next click will do, not the present state.
    EXPECT_EQ(button->toolTip(), QStringLiteral("Turn dictation on"));
    button->click();
    EXPECT_TRUE(world.settings.isEnabled());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Turn dictation off"));
}

TEST_F(HomeViewTest, TheHistoryLinkSelectsTheHistorySection)
{
    HomeView& home = show();
    // Attached after show(), so changes made while the view was being built are not counted.
    QSignalSpy changes(&world.defaults, &UserDefaults::valueChanged);
    home.findChild<QPushButton*>(QStringLiteral("home.historyLink"))->click();
    EXPECT_EQ(world.defaults.stringValue(QStringLiteral("ui.selectedSection")), QStringLiteral("history"));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toString(), QStringLiteral("ui.selectedSection"));
}

TEST_F(HomeViewTest, ThePermissionsBannerNamesTheFirstMissingPermission)
{
    using I = PermissionIssue;
    const struct {
        const char* name;
        // The order is the state of the microphone, of accessibility and of input, then the issue
        // of accessibility, of input and of the microphone. The issues come in a different order
        // from the states, and those left out are none.
        PermissionReadings readings;
        // Whether this session needs the input permission at all; when it does not, a denied input
        // calls for no banner.
        bool needsInput;
        QStringList banners;
    } cases[] = {
        {"all granted, input not needed", {P::granted, P::granted, P::denied}, false, {}},
        {"input missing where needed", {P::granted, P::granted, P::denied}, true, {"home.perm.input"}},
        {"microphone and accessibility",
         {P::denied, P::denied, P::granted, I::none, I::none, I::captureRefused},
         false,
         {"home.perm.mic"}},
        {"accessibility only", {P::granted, P::denied, P::granted}, false, {"home.perm.ax"}},
        // The microphone by what keeps it, as the first run's row names it.
        {"no sound server",
         {P::denied, P::granted, P::granted, I::none, I::none, I::noSoundServer},
         false,
         {"home.perm.mic.no_sound_server"}},
        {"no input",
         {P::undetermined, P::granted, P::granted, I::none, I::none, I::noInputDevice},
         false,
         {"home.perm.mic.no_input"}},
        {"a stream that did not start",
         {P::denied, P::granted, P::granted, I::none, I::none, I::captureFailed},
         false,
         {"perm.issue.capture_failed"}},
        {"a sandbox not asked yet",
         {P::undetermined, P::granted, P::granted, I::none, I::none, I::sandboxUndecided},
         false,
         {"perm.issue.sandbox"}},
        // Nothing is known of the microphone until its first reading lands: nothing to advise on yet.
        {"microphone not read yet", {P::undetermined, P::granted, P::granted}, false, {}},
        {"microphone not read yet, accessibility missing",
         {P::undetermined, P::denied, P::granted},
         false,
         {"home.perm.ax"}},
        // Wayland: what the desktop's portals still need.
        {"paste consent not asked",
         {P::granted, P::undetermined, P::granted, I::consentNeeded},
         true,
         {"home.perm.ax.consent"}},
        {"paste consent refused",
         {P::granted, P::denied, P::granted, I::consentRefused},
         true,
         {"home.perm.ax.consent"}},
        {"no remote-desktop portal",
         {P::granted, P::denied, P::granted, I::noPortal},
         true,
         {"home.perm.ax.no_portal"}},
        {"shortcuts not bound",
         {P::granted, P::granted, P::denied, I::none, I::shortcutsUnbound},
         true,
         {"home.perm.input.unbound"}},
        {"command-line actions stand in",
         {P::granted, P::granted, P::granted, I::none, I::commandLineActions},
         true,
         {}},
    };
    // One view serves all the rows, so each row also proves that the banner of the row before has
    // gone or been replaced.
    HomeView& home = show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set ahead of the readings, so that it is already in place when the view reacts to them.
        world.permissions.inputNeeded = c.needsInput;
        world.permissions.set(c.readings);
        QStringList expected;
        for (const QString& key : c.banners)
            expected.append(L(key));
        EXPECT_EQ(bannerKinds(home), expected);
    }
}

TEST_F(HomeViewTest, TheFixButtonAsksForWhatIsMissing)
{
    using I = PermissionIssue;
    // Where several permissions are missing, the button goes for the microphone first, then
    // accessibility, then input, as the banner's text does.
    const struct {
        PermissionReadings readings;
        const char* call; // none: no button
    } cases[] = {
        {{P::undetermined, P::denied, P::denied, I::none, I::none, I::sandboxUndecided}, "requestMicrophone"},
        {{P::denied, P::denied, P::denied, I::none, I::none, I::captureRefused}, "openMicrophoneSettings"},
        {{P::undetermined, P::granted, P::granted, I::none, I::none, I::noInputDevice},
         "openMicrophoneSettings"},
        {{P::denied, P::granted, P::granted, I::none, I::none, I::captureFailed}, "openMicrophoneSettings"},
        // Nothing here brings the sound server back; it is picked up by itself once it is.
        {{P::denied, P::granted, P::granted, I::none, I::none, I::noSoundServer}, nullptr},
        {{P::granted, P::undetermined, P::denied}, "requestAccessibility"},
        {{P::granted, P::granted, P::denied}, "requestInputMonitoring"},
        // A desktop that offers no way to paste has nothing to be asked.
        {{P::granted, P::denied, P::granted, I::noPortal}, nullptr},
    };
    for (const auto& c : cases) {
        const int index = int(&c - cases);
        world.permissions.calls.clear();
        PermissionsBanner banner(c.readings, world.permissions);
        // The banner is never shown here, so isVisible() would be false for any button; isHidden()
        // tells whether the banner itself hid it.
        EXPECT_EQ(banner.button()->isHidden(), c.call == nullptr) << index;
        if (c.call) {
            banner.button()->click();
            // The whole list is compared, so a click that made a second call as well would fail.
            EXPECT_EQ(world.permissions.calls, QStringList{QString::fromLatin1(c.call)}) << index;
        }
    }
    // The microphone's answer is read at once instead of on the next tick.
    world.permissions.calls.clear();
    // Left by the first row's requestMicrophone. The banner that asked died at the end of its loop
    // turn, so the answer has to work without it.
    ASSERT_TRUE(world.permissions.pendingMicrophoneAnswer);
    world.permissions.pendingMicrophoneAnswer();
    EXPECT_EQ(world.permissions.calls, QStringList{"refresh"});
}

// With no speech model, home does not just say that dictation is on: a banner says the model is
// missing and takes the user to the settings where it is downloaded.
TEST_F(HomeViewTest, AMissingSpeechModelHasItsBannerThatOpensTheSettings)
{
    world.missingSpeechModel = QStringLiteral("The speech model is not installed yet.");
    // Assigned directly because no view exists yet; set() is for changing the readings under a
    // live one.
    world.permissions.current = {P::denied, P::granted, P::granted};
    HomeView& home = show();
    EXPECT_EQ(bannerKinds(home), (QStringList{L("home.perm.mic"), "model"}));
    auto* banner = home.bannerArea()->findChild<ModelMissingBanner*>();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->message()->text(), L("home.model_missing"));
    banner->button()->click();
    EXPECT_EQ(world.defaults.stringValue(QStringLiteral("ui.selectedSection")), QStringLiteral("settings"));

    // Installed meanwhile: the next look at home has no banner.
    world.missingSpeechModel.reset();
    home.hide();
    home.show();
    // Lifts the microphone denial too, so the empty list below means that both banners have gone.
    world.permissions.set({P::granted, P::granted, P::granted});
    EXPECT_EQ(bannerKinds(home), QStringList());
}

TEST_F(HomeViewTest, AnUnconfirmedEmailAddsItsBannerAfterThePermissionsOne)
{
    world.saveUser(QStringLiteral("ann@example.test"), false);
    world.permissions.current = {P::denied, P::granted, P::granted};
    HomeView& home = show();
    EXPECT_EQ(bannerKinds(home), (QStringList{L("home.perm.mic"), "email"}));
    auto* email = home.bannerArea()->findChild<EmailConfirmationBanner*>();
    ASSERT_TRUE(email);
    EXPECT_EQ(email->fullMessage(), QStringLiteral("Confirm your e-mail ann@example.test"));

    world.session().markEmailConfirmed();
    world.permissions.set({P::granted, P::granted, P::granted});
    EXPECT_TRUE(bannerKinds(home).isEmpty());
    // With no banner left the area itself is hidden, and a Qt layout gives a hidden widget no
    // room.
    EXPECT_TRUE(home.bannerArea()->isHidden());
}

TEST_F(HomeViewTest, ALongAddressKeepsToOneLineElidedInTheMiddle)
{
    world.saveUser(QStringLiteral("a.very.long.address.that.goes.on.and.on.and.on@subdomain.example.test"),
                   false);
    HomeView& home = show();
    // Narrowed after the view was laid out at 760, so the address has to be elided again on a
    // resize.
    home.resize(420, 800);
    QCoreApplication::processEvents();
    auto* email = home.bannerArea()->findChild<EmailConfirmationBanner*>();
    ASSERT_TRUE(email);
    const QString shown = email->message()->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // The start of the sentence survives, so the cut did not fall at the front.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Confirm")));
    // One line of text with 2 pixels to spare; a wrapped address would need about twice the
    // height.
    EXPECT_LE(email->message()->sizeHint().height(), email->message()->fontMetrics().height() + 2);
}

TEST_F(HomeViewTest, TheMonitorRunsOnlyWhileTheScreenIsShown)
{
    HomeView& home = show();
    EXPECT_TRUE(world.permissions.running);
    EXPECT_TRUE(world.permissions.autoRelaunch);
    // The first recorded call is the start, so no other recorded call was made on the source
    // before it ran.
    EXPECT_EQ(world.permissions.calls.first(), QStringLiteral("start 1"));
    home.hide();
    EXPECT_FALSE(world.permissions.running);
    home.show();
    EXPECT_TRUE(world.permissions.running);
    // Destroyed while shown, with no hide() from the test first: this path has to stop the monitor
    // as well.
    view.reset();
    EXPECT_FALSE(world.permissions.running);
}

// The restart after a microphone grant belongs to the home screen while it is shown: the readings the
// microphone's own watch refreshes while another section is shown restart nothing, and neither does
// the sound server going away and coming back.
TEST_F(HomeViewTest, OnlyARefusalLiftedWhileTheScreenIsShownRestartsTheProgram)
{
    const PermissionReading granted{P::granted, PermissionIssue::none};
    const PermissionReading refused{P::denied, PermissionIssue::captureRefused};
    const PermissionReading noServer{P::denied, PermissionIssue::noSoundServer};
    // A static flag that outlives the test; it is cleared here and again at the end, so no denial
    // leaks in or out.
    Permissions::setMicDeniedThisSession(false);
    ManualScheduler scheduler;
    ScriptedGrants desktop;
    PermissionsMonitor monitor(desktop.monitorServices(scheduler));
    const HomeView::Services shared = world.homeServices();
    // The world's services with `monitor` in the place of its permission source.
    view = std::make_unique<HomeView>(HomeView::Services{shared.settings, shared.session, shared.store,
                                                         shared.defaults, monitor, shared.hotkeys, shared.now,
                                                         shared.missingSpeechModel});
    view->show();
    QCoreApplication::processEvents();

    // Denied, but for want of a sound server and not by a refusal, so the grant that follows must
    // not count as a refusal lifted.
    desktop.mic = noServer;
    scheduler.advance(PermissionsMonitor::kDefaultIntervalSeconds);
    desktop.mic = granted;
    scheduler.advance(PermissionsMonitor::kDefaultIntervalSeconds);
    EXPECT_EQ(desktop.relaunches, 0) << "the sound server came back";

    view->hide();
    // refresh() is called by hand to play the microphone's own watch, which keeps reading while
    // home is hidden.
    desktop.mic = refused;
    monitor.refresh();
    desktop.mic = granted;
    monitor.refresh();
    EXPECT_EQ(desktop.relaunches, 0) << "another section was shown";
    // Nor later, when home comes back (hours later, maybe, and during a dictation).
    view->show();
    scheduler.advance(PermissionsMonitor::kDefaultIntervalSeconds);
    EXPECT_EQ(desktop.relaunches, 0) << "a grant seen while another section was shown, when home came back";
    view->hide();

    // No time passes between show() and the grant, so this refusal is noticed only if showing home
    // takes a reading at once.
    desktop.mic = refused;
    view->show();
    desktop.mic = granted;
    scheduler.advance(PermissionsMonitor::kDefaultIntervalSeconds);
    EXPECT_EQ(desktop.relaunches, 1);
    // The monitor is a local of this test and the view a member of the fixture, so without this
    // the view would outlive the monitor it refers to.
    view.reset();
    Permissions::setMicDeniedThisSession(false);
}

} // namespace
