/*
 * Runs the decisions made at a start through tables of inputs and expected answers: which screen,
 * section and window to show, where to place the window, whether to appear in the dock, and which
 * account service to use. Most of them start from the parsed command line, which is then combined
 * with facts passed in as plain values, such as build numbers or whether a settings file exists.
 * The exception is the interface language, which is shared by the whole process: the test that
 * changes it sets it back at its end.
 */
#include "Murlowe/account/APIConfig.h"
#include "Murlowe/account/OAuthProviders.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/shell/AppSection.h"
#include "Murlowe/shell/AutoOpen.h"
#include "Murlowe/shell/DockPolicy.h"
#include "Murlowe/shell/LaunchArguments.h"
#include "Murlowe/shell/RootRoute.h"
#include "Murlowe/shell/ServiceChoice.h"
#include "Murlowe/shell/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

// The parser skips the first element as the program's path, so the path goes in front here and the
// tables list only real arguments. Without it the first flag of each row would be ignored. The
// list is taken by value, so the caller's row stays unchanged.
LaunchArguments launch(QStringList arguments)
{
    arguments.prepend(QStringLiteral("/usr/bin/murlowe"));
    return LaunchArguments(arguments);
}

TEST(RootRouteTest, OnboardingFirstThenSignInState)
{
    struct Case {
        bool onboarded;
        bool signedIn;
        RootScreen screen;
    };
    // All four combinations are listed. Being signed in changes nothing until onboarding is done,
    // so the second row still expects onboarding.
    for (const Case& c :
         {Case{false, false, RootScreen::onboarding}, Case{false, true, RootScreen::onboarding},
          Case{true, false, RootScreen::signIn}, Case{true, true, RootScreen::mainContainer}})
        EXPECT_EQ(rootScreen(c.onboarded, c.signedIn), c.screen) << c.onboarded << c.signedIn;
}

TEST(WindowPlacementTest, TheWantedSizeWhereItFitsTheFreeAreaWhereItDoesNotNeverOffScreen)
{
    const QSize main(741, 720);
    // The window is centred on `centre`, shrunk to the free area and then pushed inside it. In the
    // first row x = 960 - 370 = 590 and y = 540 - 360 = 180. In the row near the edge, x would be
    // 1900 - 370 = 1530 and the right side 2271, past 1920, so x becomes 1920 - 741 = 1179; y
    // would be 100 - 360 = -260 and becomes 0.
    const struct {
        const char* name;
        QRect available;
        // Left, top, right and bottom thickness of the window's decoration. It is taken off the
        // free area first: with {1, 30, 1, 1} on 540 lines, 540 - 30 - 1 = 509 remain for the
        // content, which starts at y = 30.
        QMargins frame;
        QPoint centre;
        // The content's rectangle without the frame, in the same coordinates as `available`, so on
        // a second screen x starts from 1920 and not from 0.
        QRect placed;
    } cases[] = {
        {"fits: centred", {0, 0, 1920, 1080}, {}, {960, 540}, {590, 180, 741, 720}},
        // 1080 lines at twice the scale: 540 logical lines; at y = -90 the window would be cut.
        {"twice the scale", {0, 0, 960, 540}, {}, {480, 270}, {110, 0, 741, 540}},
        {"below a top panel", {0, 32, 960, 508}, {}, {480, 286}, {110, 32, 741, 508}},
        {"with a title bar", {0, 0, 960, 540}, {1, 30, 1, 1}, {480, 270}, {110, 30, 741, 509}},
        {"narrower than the window", {0, 0, 683, 384}, {}, {341, 192}, {0, 0, 683, 384}},
        // A window left near an edge of a screen that now fits it is moved wholly onto it.
        {"kept where it is, moved in", {0, 0, 1920, 1080}, {}, {1900, 100}, {1179, 0, 741, 720}},
        {"a second screen", {1920, 0, 1280, 1024}, {}, {2560, 512}, {2190, 152, 741, 720}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowPlacement::placed(main, c.available, c.frame, c.centre), c.placed) << c.name;
}

TEST(AppSectionTest, RawValuesAreExactAndCaseSensitive)
{
    for (AppSection section : AppSections::all)
        EXPECT_EQ(AppSections::fromRawValue(AppSections::rawValue(section)), section);
    // Near misses in case or spacing must give no section instead of being trimmed or folded to a
    // valid one.
    for (const char* wrong : {"Home", " home", "", "home ", "HELP"})
        EXPECT_FALSE(AppSections::fromRawValue(QString::fromUtf8(wrong)).has_value()) << wrong;
}

struct SectionCase {
    QStringList arguments;
    // Asking and choosing are separate answers: "--section=" counts as asking although it names
    // nothing, and the initial section then falls back to home. With "--section" and "history" as
    // two arguments nothing was asked for, because the value is read only after "=".
    bool asksForSection;
    AppSection initial;
};

class LaunchSectionTest : public testing::TestWithParam<SectionCase> {};

// An unknown name does not end the search: "--section=Settings" fails on its capital letter, so
// the following "--section=help" decides. Between two valid names the earlier one wins.
TEST_P(LaunchSectionTest, FirstArgumentNamingASectionWins)
{
    const SectionCase& c = GetParam();
    const LaunchArguments arguments = launch(c.arguments);
    EXPECT_EQ(arguments.asksForSection(), c.asksForSection);
    EXPECT_EQ(arguments.initialSection(), c.initial);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, LaunchSectionTest,
    testing::Values(SectionCase{{}, false, AppSection::home},
                    SectionCase{{"--section=history"}, true, AppSection::history},
                    SectionCase{{"--section=Settings", "--section=help"}, true, AppSection::help},
                    SectionCase{{"--section="}, true, AppSection::home},
                    SectionCase{{"--section", "history"}, false, AppSection::home},
                    SectionCase{{"--section=glossary", "--section=help"}, true, AppSection::glossary}));

TEST(LaunchArgumentsTest, WholeFlagsMatchExactlyAndPrefixesTakeTheFirst)
{
    const LaunchArguments arguments =
        launch({"--demo-x", "--DEMO", "--open-main", "--demo-toast=Info", "--demo-toast=info"});
    // "--demo-x" merely begins with the flag and "--DEMO" differs in case, so neither may switch
    // it on.
    EXPECT_FALSE(arguments.has(QStringLiteral("--demo")));
    EXPECT_TRUE(arguments.has(QStringLiteral("--open-main")));
    // The value is returned as written, with its capital letter. Both toast arguments match the
    // prefix, and the second is ignored.
    EXPECT_EQ(arguments.demoToast(), QStringLiteral("Info"));
    // The program's own path never counts as a flag.
    EXPECT_FALSE(LaunchArguments({QStringLiteral("--demo")}).has(QStringLiteral("--demo")));
}

TEST(LaunchArgumentsTest, DiagnosticsNeedTheWholeDebugArgument)
{
    // These lists go to the constructor as they are, so they carry their own program name. The
    // first row has not even that, and a lookup in an empty list must simply find nothing.
    const struct {
        QStringList arguments;
        bool shown;
    } cases[] = {{{}, false},
                 {{"murlowe", "--debugger"}, false},
                 {{"murlowe", "-debug"}, false},
                 {{"murlowe", "--open-main", "--debug"}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(LaunchArguments(c.arguments).has(QStringLiteral("--debug")), c.shown)
            << c.arguments.join(' ').toStdString();
}

// A relaunch carries only what holds for every run; what a launch asks for once is not asked again.
TEST(LaunchArgumentsTest, ARelaunchKeepsOnlyTheLastingArguments)
{
    const LaunchArguments arguments =
        launch({"--open-main", "--check-updates-now", "--section=help", "--reset-form", "--reset-sent",
                "--menubar-preview", "--demo", "--api-base", "http://127.0.0.1:8787", "--debug",
                "murlowe://oauth/yandex?code=c", "--relaunch-after=12", "--after-silent-update"});
    // The address flag has to keep its value beside it, or the relaunched program would see a flag
    // with nothing after it. The kept arguments stay in their given order; the sign-in link, the
    // section and the one-time flags are dropped.
    EXPECT_EQ(arguments.lasting(), (QStringList{"--api-base", "http://127.0.0.1:8787", "--debug"}));
    EXPECT_TRUE(arguments.afterSilentUpdate());
    EXPECT_FALSE(launch({"--relaunch-after=12"}).afterSilentUpdate());
    EXPECT_EQ(arguments.relaunchAfter(), 12);
    EXPECT_TRUE(arguments.isRelaunch());
    // A value that is not a number gives no value at all, so it cannot be mistaken for a real
    // number such as 0.
    EXPECT_FALSE(launch({"--relaunch-after=x"}).relaunchAfter().has_value());
    EXPECT_TRUE(launch({"--relaunch"}).isRelaunch());
    // The "=" spelling comes out as two separate arguments, so both spellings lead to the same
    // relaunch command line.
    EXPECT_EQ(launch({"--api-base=http://127.0.0.1:8787", "--debug"}).lasting(),
              (QStringList{"--api-base", "http://127.0.0.1:8787", "--debug"}));
}

// Both spellings of the service address; the first one given counts, and a flag with nothing after
// it gives none.
TEST(LaunchArgumentsTest, TheServiceAddressInEitherSpelling)
{
    const struct {
        QStringList arguments;
        std::optional<QString> apiBase;
    } cases[] = {
        {{"--api-base", "http://127.0.0.1:8787"}, "http://127.0.0.1:8787"},
        {{"--api-base=http://127.0.0.1:8787"}, "http://127.0.0.1:8787"},
        {{"--api-base=https://a.example", "--api-base", "http://127.0.0.1:8787"}, "https://a.example"},
        {{"--debug", "--api-base"}, std::nullopt},
        {{"--debug"}, std::nullopt},
    };
    // The third row gives both spellings with different addresses: position decides, not spelling.
    for (const auto& c : cases)
        EXPECT_EQ(launch(c.arguments).apiBase(), c.apiBase) << c.arguments.join(' ').toStdString();
}

// "--api-base" before another option or at the end would take that option for the address, or
// quietly take none: the start stops and says why, with the usage line.
TEST(LaunchArgumentsTest, AnAddressThatIsMissingOrAnotherOptionStopsTheStart)
{
    // Each occurrence of the address flag is checked, not just the one that is used: in the fifth
    // row the first address is good, yet the second flag is followed by "--debug" and the whole
    // start is mistaken. An option after the flag still counts as itself, which is why `debug`
    // stays true there.
    const struct {
        QStringList arguments;
        bool mistaken;
        bool debug;
    } cases[] = {
        {{"--api-base", "--debug"}, true, true},
        {{"--debug", "--api-base"}, true, true},
        {{"--api-base", "-v"}, true, false},
        {{"--api-base="}, true, false},
        {{"--api-base", "http://127.0.0.1:8787", "--api-base", "--debug"}, true, true},
        {{"--api-base", "http://127.0.0.1:8787", "--debug"}, false, true},
        {{"--api-base=http://127.0.0.1:8787"}, false, false},
        {{"--section", "--debug"}, false, true}, // the section comes only after "="
        {{}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const LaunchArguments arguments = launch(c.arguments);
        EXPECT_EQ(arguments.isMistaken(), c.mistaken);
        EXPECT_EQ(arguments.has(QStringLiteral("--debug")), c.debug);
        // Holds both when there is no address and when there is a different one, since an empty
        // optional is unequal to any string.
        EXPECT_NE(arguments.apiBase(), QStringLiteral("--debug"));
    }
    const struct {
        AppLanguage language;
        const char* said;
    } languages[] = {
        {AppLanguage::En, "murlowe: --api-base needs a value after it.\nUsage: murlowe [option…]\n"},
        {AppLanguage::Ru, "murlowe: после --api-base нужно указать значение.\n"
                          "Использование: murlowe [параметр…]\n"}};
    for (const auto& c : languages) {
        // The usage text is looked up in the current language, so the language must be set before
        // usageError() is called.
        LocalizationCenter::shared().setLanguage(c.language);
        EXPECT_EQ(launch({"--api-base", "--debug"}).usageError(), QString::fromUtf8(c.said));
    }
    // The setting is shared by the process and would otherwise leak into later tests. EXPECT_EQ
    // does not leave the test on a mismatch, so this line is still reached after one.
    LocalizationCenter::shared().setLanguage(AppLanguage::System);
}

// Builds are compared as whole numbers: "100" is newer than "99", though as text it would sort
// before it. A sign is accepted, so "+3" against "-1" is an upgrade, but a dotted value such as
// "1.2" or "1.0" on either side is not a whole number and never gives one. With no previous build
// recorded, an existing settings file tells an upgrade from a first run.
struct UpgradeCase {
    std::optional<QString> current;
    std::optional<QString> previous;
    bool configExists;
    bool upgraded;
};

class AutoOpenUpgradeTest : public testing::TestWithParam<UpgradeCase> {};

TEST_P(AutoOpenUpgradeTest, ComparesWholeBuildNumbers)
{
    const UpgradeCase& c = GetParam();
    EXPECT_EQ(AutoOpen::isUpgrade(c.current, c.previous, c.configExists), c.upgraded);
}

INSTANTIATE_TEST_SUITE_P(
    Builds, AutoOpenUpgradeTest,
    testing::Values(UpgradeCase{"100", "99", true, true}, UpgradeCase{"99", "100", true, false},
                    UpgradeCase{"7", "7", true, false}, UpgradeCase{"7", std::nullopt, true, true},
                    UpgradeCase{"7", std::nullopt, false, false}, UpgradeCase{"1.2", "1", true, false},
                    UpgradeCase{"2", "1.0", true, false}, UpgradeCase{"+3", "-1", true, true},
                    UpgradeCase{std::nullopt, "1", true, false}));

// A first run left unfinished opens on its step at every start, a restart or a settings file
// written on the way notwithstanding. After an update installed silently only that opens, minimized:
// nothing comes in front of the user's work.
TEST(AutoOpenTest, ChoosesAtMostOneWindow)
{
    using enum AutoOpen::Presentation;
    struct Case {
        QStringList arguments;
        AutoOpen::Facts facts;
        std::optional<AutoOpen::Window> window;
    };
    const QString main = QStringLiteral("main");
    const QString preview = QStringLiteral("menubar-preview");
    const std::optional<AutoOpen::Window> none;
    const AutoOpen::Facts sameBuild{.configExists = true, .upgraded = false, .onboardingFinished = true};
    const AutoOpen::Facts upgraded{.configExists = true, .upgraded = true, .onboardingFinished = true};
    const AutoOpen::Facts firstRun{.configExists = false, .upgraded = false, .onboardingFinished = false};
    // Differs from `firstRun` only in the settings file. Both open the main window, so it is the
    // unfinished onboarding that decides, not the missing file.
    const AutoOpen::Facts halfway{.configExists = true, .upgraded = false, .onboardingFinished = false};
    const QString quiet = QStringLiteral("--after-silent-update");
    // When several reasons apply, one window is chosen: the preview flag beats both "--open-main"
    // and an upgrade. The silent-update flag cancels the window an upgrade would open, but leaves
    // the one for unfinished onboarding and moves it to the background.
    for (const Case& c :
         {Case{{}, sameBuild, none}, Case{{}, firstRun, AutoOpen::Window{main}},
          Case{{}, upgraded, AutoOpen::Window{main}}, Case{{}, halfway, AutoOpen::Window{main}},
          Case{{"--relaunch-after=12"}, halfway, AutoOpen::Window{main}},
          Case{{"--open-main"}, sameBuild, AutoOpen::Window{main}},
          Case{{"--open-main", "--menubar-preview"}, sameBuild, AutoOpen::Window{preview}},
          Case{{"--menubar-preview"}, upgraded, AutoOpen::Window{preview}}, Case{{quiet}, upgraded, none},
          Case{{quiet}, sameBuild, none}, Case{{quiet}, halfway, AutoOpen::Window{main, inBackground}},
          Case{{quiet}, firstRun, AutoOpen::Window{main, inBackground}}}) {
        const std::optional<AutoOpen::Window> chosen = AutoOpen::windowToOpen(launch(c.arguments), c.facts);
        EXPECT_EQ(chosen, c.window) << c.arguments.join(' ').toStdString() << " config "
                                    << c.facts.configExists << " upgraded " << c.facts.upgraded
                                    << " onboarded " << c.facts.onboardingFinished << " got "
                                    << (chosen ? chosen->id.toStdString() : "none");
    }
    // The presentation follows from the arguments alone, without the facts that choose a window.
    EXPECT_EQ(AutoOpen::presentationFor(launch({quiet})), inBackground);
    EXPECT_EQ(AutoOpen::presentationFor(launch({})), inFront);
}

TEST(DockPolicyTest, FollowsTheSettingAndTheAppsTitledWindows)
{
    using DockPolicy::Policy;
    // Only the addresses of these two variables matter: they serve as identities for the windows,
    // and their values are never used.
    int main = 0;
    int preview = 0;
    // All three flags must be true for a window to count. The last three checks below clear one at
    // a time, and each alone is enough to lose the dock entry.
    const DockPolicy::WindowFacts mainOpen{&main, true, true, true};
    const DockPolicy::WindowFacts previewOpen{&preview, true, true, true};
    EXPECT_EQ(DockPolicy::decide(true, {}), Policy::regular);
    EXPECT_EQ(DockPolicy::decide(false, {}), Policy::accessory);
    EXPECT_EQ(DockPolicy::decide(false, {mainOpen}), Policy::regular);
    // The window given as the third argument is left out of the count. With only the main window
    // open nothing remains, so the answer is accessory; with the preview open as well, one window
    // remains and the answer is regular.
    EXPECT_EQ(DockPolicy::decide(false, {mainOpen}, &main), Policy::accessory);
    EXPECT_EQ(DockPolicy::decide(false, {mainOpen, previewOpen}, &main), Policy::regular);
    EXPECT_EQ(DockPolicy::decide(false, {{&main, false, true, true}}), Policy::accessory); // minimised
    EXPECT_EQ(DockPolicy::decide(false, {{&main, true, false, true}}), Policy::accessory); // no title
    EXPECT_EQ(DockPolicy::decide(false, {{&main, true, true, false}}), Policy::accessory); // a popup
}

TEST(ServiceChoiceTest, AddressFromFlagOrEnvironmentChoosesTheRealService)
{
    struct Case {
        QStringList arguments;
        std::optional<QString> environment;
        ServiceChoice::Kind kind;
    };
    using Kind = ServiceChoice::Kind;
    // The flag's value and the environment go through resolveBaseURL() first, and the choice sees
    // only the resulting address. An address that is refused there therefore ends in the demo,
    // just like no address. Plain http passes for the loopback host, and https for other hosts.
    for (const Case& c :
         {Case{{"murlowe"}, std::nullopt, Kind::demo}, Case{{"murlowe"}, QString(), Kind::demo},
          Case{{"murlowe", "--api-base", "http://127.0.0.1:8787"}, std::nullopt, Kind::real},
          Case{{"murlowe", "--api-base=http://127.0.0.1:8787"}, std::nullopt, Kind::real},
          Case{{"murlowe"}, QStringLiteral("https://accounts.example"), Kind::real},
          // Plain http to another host is refused, and nothing else is configured.
          Case{{"murlowe", "--api-base", "http://accounts.example"}, std::nullopt, Kind::demo}})
        EXPECT_EQ(ServiceChoice::from(
                      APIConfig::resolveBaseURL(LaunchArguments(c.arguments).apiBase(), c.environment))
                      .kind,
                  c.kind)
            << c.arguments.join(' ').toStdString();
}

TEST(ServiceChoiceTest, PlaceholderIdentifiersAreNotConfigured)
{
    OAuthClientSettings settings;
    settings.googleClientID =
        QStringLiteral("000000000000-00000000000000000000000000000000.apps.googleusercontent.com");
    settings.yandexClientID = QStringLiteral("00000000000000000000000000000000");
    settings.appleServicesID = QStringLiteral("app.murlowe.signin");
    EXPECT_FALSE(settings.isConfigured(AuthProvider::Google, true));
    EXPECT_FALSE(settings.isConfigured(AuthProvider::Yandex, true));
    EXPECT_FALSE(settings.isConfigured(AuthProvider::Apple, true)); // no callback on a service
    // Signing in by email needs neither a client identifier nor a service, so it is the one
    // provider available with the demo.
    EXPECT_TRUE(settings.isConfigured(AuthProvider::Email, false));

    settings.googleClientID = QStringLiteral("1234-abcd.apps.googleusercontent.com");
    settings.yandexClientID = QStringLiteral("5f3c");
    // The Services ID was already set above and stays the same, so this address is what makes
    // Apple count as configured.
    settings.appleCallbackURL = QUrl(QStringLiteral("https://accounts.example/api/v1/auth/apple/callback"));
    for (AuthProvider provider : {AuthProvider::Google, AuthProvider::Yandex, AuthProvider::Apple}) {
        EXPECT_TRUE(settings.isConfigured(provider, true));
        // The code exchange goes through the service: without one, no browser sign-in works.
        EXPECT_FALSE(settings.isConfigured(provider, false));
    }
}

TEST(ServiceChoiceTest, RealServiceOnlyWithAnAddress)
{
    EXPECT_EQ(ServiceChoice::from(QUrl()).kind, ServiceChoice::Kind::demo);
    // A relative address names no host to send requests to, so it counts as no address.
    EXPECT_EQ(ServiceChoice::from(QUrl(QStringLiteral("relative/path"))).kind, ServiceChoice::Kind::demo);
    const ServiceChoice real = ServiceChoice::from(QUrl(QStringLiteral("http://127.0.0.1:8787")));
    EXPECT_EQ(real.kind, ServiceChoice::Kind::real);
    EXPECT_EQ(real.baseURL, QUrl(QStringLiteral("http://127.0.0.1:8787")));
}

} // namespace
