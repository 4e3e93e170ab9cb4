/*
 * Builds the program's services on the first call of app() and shares that one instance among all
 * tests of the process. The screen helpers choose a page through stored state: they sign in or
 * out, write the defaults and only then open the main window. Sign-in state and defaults therefore
 * carry over from one test to the next until a helper changes them.
 */
#include "tests/app/InProcessProgram.h"

#include "Murlowe/account/AuthSession.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/ui/ControlStyle.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace InProcessProgram {
namespace {

struct Program {
    Program()
    {
        // Set before AppServices is built, so that its paths fall inside the temporary home;
        // XDG_DATA_HOME, for one, becomes a folder of that name there.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
            qputenv(name, home.filePath(QString::fromLatin1(name)).toUtf8());
        // The stored profile belongs to the program's desktop name, as murlowe sets it.
        QGuiApplication::setDesktopFileName(QStringLiteral("murlowe"));
        // Drawn as murlowe draws itself, so the screens are checked as a user sees them.
        ControlStyle::useLightAppearance();
        AppConfiguration configuration;
        configuration.arguments = LaunchArguments({QStringLiteral("murlowe")});
        configuration.models = ModelDownloader::Options::server(QUrl(QStringLiteral("http://127.0.0.1:9/")));
        services = std::make_unique<AppServices>(std::move(configuration));
        services->settings().setSmartPostProcessing(false);
    }
    ~Program()
    {
        // Hotkeys stop first so that no new work starts, then running engine tasks finish, and
        // only then do the services go. The home, declared before them, is removed last.
        services->hotkeys().stop();
        EngineExecutor::pool()->waitForDone();
        services.reset();
    }

    QTemporaryDir home;
    std::unique_ptr<AppServices> services;
};

Program* program = nullptr;

class ProgramEnvironment : public testing::Environment {
public:
    void TearDown() override
    {
        delete program;
        program = nullptr;
    }
};

// Registered before main() runs. gtest owns the object and calls its TearDown() after the last
// test, where deleting a null program does nothing.
const auto* const environment = testing::AddGlobalTestEnvironment(new ProgramEnvironment);

} // namespace

AppServices& app()
{
    if (!program)
        program = new Program;
    return *program->services;
}

void settle()
{
    // Handling one event may post another, as a layout does a repaint, so a single pass could
    // leave work behind.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void signIn()
{
    AuthSession& session = app().session();
    if (!session.isSignedIn())
        session.signIn(AuthProvider::Email, QStringLiteral("ada@example.org"), QStringLiteral("Secret-42"));
    // A failed assertion returns from this function only; the caller carries on and opens its
    // window all the same.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return session.isSignedIn() && !session.isAuthenticating(); }, kWaitMs));
}

void signOut()
{
    if (app().session().isSignedIn())
        app().session().signOut();
}

void closeWindow(const QString& id)
{
    if (QWidget* window = app().windows().window(id)) {
        window->close();
        // A widget closed with deleteLater() would otherwise linger until the event loop gets to
        // it. Pointers into the window must not be used after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QWidget* firstRun(int step, bool signedIn)
{
    signedIn ? signIn() : signOut();
    app().defaults().setValue(QStringLiteral("hasFinishedOnboarding"), false);
    app().defaults().setValue(QStringLiteral("onboarding.step"), step);
    app().windows().open(kMainWindow);
    return app().windows().window(kMainWindow);
}

QWidget* signInScreen()
{
    signOut();
    app().defaults().setValue(QStringLiteral("hasFinishedOnboarding"), true);
    app().windows().open(kMainWindow);
    return app().windows().window(kMainWindow);
}

QWidget* section(const char* name)
{
    signIn();
    app().defaults().setValue(QStringLiteral("hasFinishedOnboarding"), true);
    app().defaults().setValue(QStringLiteral("ui.selectedSection"), QString::fromLatin1(name));
    app().windows().open(kMainWindow);
    // The profile fetched as the window opens lands before the screen is looked at (the account
    // page builds itself anew then, and the address counts as confirmed again).
    const QFuture<void> refreshed = app().session().refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshed.isFinished(); }, kWaitMs));
    // A finished future only says that the profile has come; the page's own posted updates still
    // have to run.
    settle();
    return app().windows().window(kMainWindow);
}

} // namespace InProcessProgram
