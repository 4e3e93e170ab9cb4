/*
 * Runs dictations through the real services with a fake engine and fake keys, and compares what
 * the indicator and the main window's notice say with a table of expected outcomes. The fixture
 * builds the services in a temporary home, signs in and sets the fakes from the table row. The
 * test dictates twice, opens the window if it was closed, presses the notice's button where the
 * row expects a reply, and notes each observation as a line of text. The expectation is built as
 * lines in the same order, so one comparison covers the whole sequence. The fakes' pointers are
 * borrowed from the services and are valid only while those live.
 */
#include "Murlowe/account/AuthSession.h"
#include "Murlowe/app/AppDictation.h"
#include "Murlowe/app/AppServices.h"
#include "Murlowe/app/WindowRegistry.h"
#include "Murlowe/base/AppSettings.h"
#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/dictation/DictationCoordinator.h"
#include "Murlowe/dictation/HotkeyManager.h"
#include "Murlowe/dictation_views/OverlayWindow.h"
#include "Murlowe/dictation_views/RecordingOverlayView.h"
#include "Murlowe/engines/EngineExecutor.h"
#include "Murlowe/ui/ToastOverlay.h"
#include "tests/support/FakeDictationParts.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <cctype>
#include <gtest/gtest.h>
#include <limits>

// What the user sees after a dictation, on each way the paste can end, with the main window open or
// closed: the program's own root, indicator and main window, with the keys and the engine faked.
namespace {

constexpr int kWaitMs = 10000;
const QString kMainWindow = QStringLiteral("main");
const QString kSaid = QStringLiteral("Hello there");

// One row of the table: the first fields set up the fakes, the rest say what the user should see.
// Rows are filled in by position, so a field added in the middle shifts the values after it. The
// trailing flags default to false, and most rows leave them out.
struct Outcome {
    const char* name;
    PermissionReading access;
    bool keysSent;
    // The window's notice: its kind and text key (none: the success notice with the text), and
    // whether it offers the desktop's consent.
    const char* noticeKind;
    const char* noticeKey;
    bool offersConsent;
    // The indicator's hint under "Text on the clipboard"; none: the indicator stays hidden.
    const char* indicatorHint;
    // Pressing the notice's button, the desktop granting or not, and what the notice then says.
    bool desktopGrants;
    // The notice's kind and its text key with one space between, as in "error
    // dictation.paste.consent_failed". Null means that the test does not press the button.
    const char* afterButton;
    // The desktop fails a key after the keys went out; another program holds the clipboard, or the
    // PRIMARY selection that the window in front pastes with Shift+Insert.
    bool keysFailLater = false;
    bool clipboardTaken = false;
    bool selectionTaken = false;
};

// Eight rows, each run with the window open and closed, give 16 tests. Access and keysSent are
// separate because "keys not sent" has its permission granted and still fails to paste.
const Outcome kOutcomes[] = {
    {"pasted",
     {PermissionState::granted, PermissionIssue::none},
     true,
     "success",
     nullptr,
     false,
     nullptr,
     false,
     nullptr},
    {"no way to paste",
     {PermissionState::denied, PermissionIssue::noPortal},
     false,
     "info",
     "dictation.paste.not_offered",
     false,
     "overlay.clipboard.no_way",
     false,
     nullptr},
    {"no consent, and asking fails",
     {PermissionState::undetermined, PermissionIssue::consentNeeded},
     false,
     "info",
     "dictation.paste.needs_consent",
     true,
     "overlay.clipboard.consent",
     false,
     "error dictation.paste.consent_failed"},
    {"consent refused, then given",
     {PermissionState::denied, PermissionIssue::consentRefused},
     false,
     "info",
     "dictation.paste.refused",
     true,
     "overlay.clipboard.consent",
     true,
     "success dictation.paste.allowed"},
    {"keys not sent",
     {PermissionState::granted, PermissionIssue::none},
     false,
     "info",
     "dictation.paste.not_sent",
     false,
     "overlay.clipboard.not_sent",
     false,
     nullptr},
    {"keys failed after they went out",
     {PermissionState::granted, PermissionIssue::none},
     true,
     "info",
     "dictation.paste.needs_consent",
     true,
     "overlay.clipboard.consent",
     false,
     "error dictation.paste.consent_failed",
     true},
    {"clipboard held by another program",
     {PermissionState::granted, PermissionIssue::none},
     true,
     "info",
     "dictation.paste.clipboard_taken",
     false,
     "overlay.not_pasted.clipboard_taken",
     false,
     nullptr,
     false,
     true},
    {"selection held by another program",
     {PermissionState::granted, PermissionIssue::none},
     true,
     "info",
     "dictation.paste.selection_taken",
     false,
     "overlay.not_pasted.selection_taken",
     false,
     nullptr,
     false,
     false,
     true},
};

enum class Window { open, closed };

// GoogleTest finds this overload by the argument's type and prints the row's name in place of the
// raw bytes of the struct.
void PrintTo(const Outcome& outcome, std::ostream* out)
{
    *out << outcome.name;
}

void PrintTo(Window window, std::ostream* out)
{
    *out << (window == Window::open ? "window open" : "window closed");
}

// The words must match those in noticeKind and afterButton, since the observed and the expected
// text are compared as strings.
QString kindName(Toast::Kind kind)
{
    switch (kind) {
    case Toast::Kind::Error:
        return QStringLiteral("error");
    case Toast::Kind::Info:
        return QStringLiteral("info");
    case Toast::Kind::Success:
        return QStringLiteral("success");
    }
    // Reached only by a value outside the three enumerators; the empty word then fails the
    // comparison.
    return {};
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Handling one event may post another, so several rounds are run. Four is a fixed number, not a
// wait for a condition: what needs real time is waited for with qWaitFor instead.
void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

class PasteNoticeTest : public testing::TestWithParam<std::tuple<Outcome, Window>> {
protected:
    // The order matters: the home folders are set before the services are built, the factories run
    // before m_keys is used, and the row's behaviour is in place before the first dictation.
    void SetUp() override
    {
        MURLOWE_REQUIRE(TestEnvironment::missingDisplay());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
            qputenv(name, m_home.filePath(QString::fromLatin1(name)).toUtf8());
        AppConfiguration configuration;
        configuration.arguments = LaunchArguments({QStringLiteral("murlowe")});
        configuration.models = ModelDownloader::Options::server(QUrl(QStringLiteral("http://127.0.0.1:9/")));
        configuration.bridge = [this]() -> WhisperBridgeProtocol& { return m_engine; };
        // The services own the injector; the fixture keeps a plain pointer to steer it and to
        // count its pastes.
        configuration.keys = [this](OwnKeyEvents&) {
            auto keys = std::make_unique<FakeKeyInjector>();
            m_keys = keys.get();
            return keys;
        };
        // Just the two "held by another program" rows replace the clipboard. In the others
        // m_heldClipboard stays null, which dictate() has to allow for.
        if (const Outcome& outcome = std::get<0>(GetParam());
            outcome.clipboardTaken || outcome.selectionTaken) {
            configuration.clipboard = [this, outcome] {
                // The refusal count is set to the largest int so that it does not run out, however
                // often the program tries. The flag picks which count is raised: the clipboard's
                // or the PRIMARY selection's.
                auto held = std::make_unique<FakeClipboard>();
                (outcome.clipboardTaken ? held->refusals : held->selectionRefusals) =
                    std::numeric_limits<int>::max();
                m_heldClipboard = held.get();
                return held;
            };
        }
        m_app = std::make_unique<AppServices>(std::move(configuration));
        // The expected texts are looked up in the table in use at the time, so the test waits
        // until the Russian one is in place before going on.
        if (qEnvironmentVariable("MURLOWE_TEST_INTERFACE_LANGUAGE") == QLatin1String("ru")) {
            m_app->settings().setLanguage(AppLanguage::Ru);
            ASSERT_TRUE(QTest::qWaitFor([] { return LocalizationCenter::shared().tableCode() == u"ru"; }));
        }
        // The success notice is compared with kSaid word for word, so no later processing may
        // reword the dictated text.
        m_app->settings().setSmartPostProcessing(false);
        m_app->settings().setPlaySound(false);
        m_app->defaults().setValue(QStringLiteral("hasFinishedOnboarding"), true);
        m_app->defaults().setValue(QStringLiteral("ui.selectedSection"), QStringLiteral("home"));
        AuthSession& session = m_app->session();
        session.signIn(AuthProvider::Email, QStringLiteral("ada@example.org"), QStringLiteral("Secret-42"));
        // Waits for both conditions, so that no dictation starts while the sign-in is still under
        // way.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return session.isSignedIn() && !session.isAuthenticating(); }, kWaitMs));
        const Outcome& outcome = std::get<0>(GetParam());
        m_keys->access = outcome.access;
        m_keys->pasteLands = outcome.keysSent;
        m_keys->grantOnRequest = outcome.desktopGrants;
        m_keys->pasteFailsLater = outcome.keysFailLater;
        // A held PRIMARY selection matters to a window that pastes with Shift+Insert, so this row
        // makes the focused window one of those.
        if (outcome.selectionTaken)
            m_keys->focusedChord = PasteChord::shiftInsert;
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp ended early, and then there are no services to
        // take down.
        if (!m_app)
            return;
        // The window closes while the services it uses still exist. Then the hotkeys stop and the
        // engine's pool runs dry, so no job is left running when the services are destroyed.
        closeMainWindow();
        m_app->hotkeys().stop();
        EngineExecutor::pool()->waitForDone();
        m_app.reset();
    }

    // May return null: EXPECT_TRUE records the failure without leaving the function, so callers
    // assert on the result.
    QWidget* openMainWindow()
    {
        m_app->windows().open(kMainWindow);
        QWidget* window = m_app->windows().window(kMainWindow);
        EXPECT_TRUE(window && QTest::qWaitForWindowExposed(window));
        settle();
        return window;
    }

    void closeMainWindow()
    {
        if (QWidget* window = m_app->windows().window(kMainWindow)) {
            window->close();
            // processEvents() does not carry out deferred deletes, so those that the close has
            // posted are sent here by their type.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // One dictation of kSaid, through to its paste when the keys may be sent.
    void dictate()
    {
        // The counts are taken before the recording starts because the test dictates twice: the
        // waits below look for a rise over them, which the first dictation's paste cannot satisfy
        // for the second.
        DictationCoordinator& coordinator = m_app->dictation().coordinator();
        const int pastes = m_keys->pastes;
        const qsizetype sets = m_heldClipboard ? m_heldClipboard->texts.size() : 0;
        const int selectionChecks = m_heldClipboard ? m_heldClipboard->selectionChecks : 0;
        coordinator.startRecording(true);
        // The fake engine answers when told to, so start and stop are completed by hand, each
        // after the coordinator has asked for it.
        m_engine.finishStart();
        coordinator.stopAndTranscribe();
        m_engine.finishStop(kSaid);
        // The count has to grow by exactly two per dictation: starting from 0 it reaches 2, and
        // the next dictation takes it to 4.
        if (std::get<0>(GetParam()).clipboardTaken) {
            // No keys go out; the clipboard is set again when the paste's turn has come.
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_heldClipboard->texts.size() == sets + 2; }, kWaitMs));
        } else if (std::get<0>(GetParam()).selectionTaken) {
            // No keys go out once PRIMARY is seen held when the paste's turn has come.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return m_heldClipboard->selectionChecks > selectionChecks; }, kWaitMs));
        } else if (m_keys->access.state == PermissionState::granted) {
            // Covers "keys not sent" too: its permission is granted, so an attempt is counted
            // though the paste does not land. Without a grant there is no attempt to wait for.
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_keys->pastes > pastes; }, kWaitMs)) << "no paste";
        }
        settle();
    }

    // The indicator's captions while it is on screen.
    static QString indicator()
    {
        // Hidden windows are in this list as well, so the first overlay that is visible is the one
        // read. Its captions become one string, the title and the hint with " / " between them.
        for (QWidget* candidate : QApplication::topLevelWidgets()) {
            auto* panel = qobject_cast<OverlayWindow*>(candidate);
            if (!panel || !panel->isVisible())
                continue;
            QStringList captions;
            for (QLabel* caption : panel->view()->captions())
                captions << caption->text();
            return quoted(captions.join(QStringLiteral(" / ")));
        }
        return QStringLiteral("nothing");
    }

    // The notice in the main window, and whether the whole bubble lies in the window's content.
    QString notice(Window window)
    {
        // "closed" is given only while there is no main window. Once the test has opened it, the
        // same call with Window::closed goes on to read the notice.
        QWidget* main = m_app->windows().window(kMainWindow);
        if (window == Window::closed && !main)
            return QStringLiteral("closed");
        auto* bubble = main ? main->findChild<ToastBubble*>() : nullptr;
        const std::optional<Toast>& current = m_app->toasts().current();
        if (!bubble || !current)
            return QStringLiteral("nothing");
        // A notice slides in; it has arrived once all of it is in view.
        const bool whole = QTest::qWaitFor(
            [&] {
                // Being visible is not enough: a bubble partly covered or clipped has a smaller
                // visible region than its rectangle, and one that has not slid in fully reaches
                // outside the window. If this does not hold within two seconds, the result says
                // "cut off".
                return bubble->isVisible() &&
                       bubble->visibleRegion().intersected(bubble->rect()) == QRegion(bubble->rect()) &&
                       main->rect().contains(QRect(bubble->mapTo(main, QPoint(0, 0)), bubble->size()));
            },
            2000);
        // Pictures for a person to look at, where MURLOWE_SHOTS_DIR names a folder.
        if (const QString folder = qEnvironmentVariable("MURLOWE_SHOTS_DIR"); whole && !folder.isEmpty())
            main->grab().save(
                QStringLiteral("%1/notice-%2-%3.png")
                    .arg(folder,
                         QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name())
                             .section(QLatin1Char('/'), -1),
                         LocalizationCenter::shared().tableCode()));
        // The kind comes from the current toast but the words from the bubble, so the text
        // compared is the one the user can read.
        QString text = kindName(current->kind) + QLatin1Char(' ') + quoted(bubble->shownMessage());
        if (bubble->hasActionButton())
            text += QStringLiteral(" [") + bubble->actionButton()->text() + QLatin1Char(']');
        return text + (whole ? QStringLiteral(", whole in the content") : QStringLiteral(", cut off"));
    }

    // Gives the notice that follows the click, read from the toast service and not from the
    // bubble. "nothing" means that the click left no notice behind.
    QString pressButton()
    {
        QWidget* main = m_app->windows().window(kMainWindow);
        auto* bubble = main ? main->findChild<ToastBubble*>() : nullptr;
        if (!bubble || !bubble->hasActionButton())
            return QStringLiteral("no button");
        QTest::mouseClick(bubble->actionButton(), Qt::LeftButton);
        settle();
        const std::optional<Toast>& current = m_app->toasts().current();
        return current ? kindName(current->kind) + QLatin1Char(' ') + quoted(current->message)
                       : QStringLiteral("nothing");
    }

    // Members are destroyed in reverse order, so the services below go before the engine they
    // refer to, and the temporary home goes last.
    QTemporaryDir m_home;
    FakeEngine m_engine;
    FakeKeyInjector* m_keys = nullptr;
    // Set when the services ask for their clipboard, and null in rows that keep the usual one.
    FakeClipboard* m_heldClipboard = nullptr;
    std::unique_ptr<AppServices> m_app;
};

// A row without a text key expects the dictated words themselves: success "Hello there", whole in
// the content. Where consent is offered, the button's label in square brackets comes before the
// comma.
QString expectedNotice(const Outcome& outcome)
{
    QString text = QString::fromLatin1(outcome.noticeKind) + QLatin1Char(' ') +
                   quoted(outcome.noticeKey ? L(QString::fromLatin1(outcome.noticeKey)) : kSaid);
    if (outcome.offersConsent)
        text += QStringLiteral(" [") + L(QStringLiteral("dictation.paste.allow")) + QLatin1Char(']');
    return text + QStringLiteral(", whole in the content");
}

// Mirrors the test body line by line, so a change to a label or to the order there has to be made
// here too. For "consent refused, then given" with the window closed it gives five lines:
// indicator, window, the next dictation, opened and its button.
QString expectedSeen(const Outcome& outcome, Window window)
{
    QStringList seen;
    seen << QStringLiteral("indicator: ") +
                (outcome.indicatorHint
                     ? quoted(L(outcome.clipboardTaken || outcome.selectionTaken
                                    ? QStringLiteral("overlay.not_pasted.title")
                                    : QStringLiteral("overlay.clipboard.title")) +
                              QStringLiteral(" / ") + L(QString::fromLatin1(outcome.indicatorHint)))
                     : QStringLiteral("nothing"));
    seen << QStringLiteral("window: ") +
                (window == Window::open ? expectedNotice(outcome) : QStringLiteral("closed"));
    seen << QStringLiteral("the next dictation: the same");
    if (window == Window::closed)
        seen << QStringLiteral("opened: ") + expectedNotice(outcome);
    if (outcome.afterButton) {
        // "error dictation.paste.consent_failed" splits into the kind, used as it stands, and the
        // key, which is looked up for its text.
        const QStringList after = QString::fromLatin1(outcome.afterButton).split(QLatin1Char(' '));
        seen << QStringLiteral("its button: ") + after[0] + QLatin1Char(' ') + quoted(L(after[1]));
    }
    return seen.join(QLatin1Char('\n'));
}

TEST_P(PasteNoticeTest, SaysWhatHappenedWhereTheUserLooks)
{
    const auto& [outcome, window] = GetParam();
    // An open window has to be there before the dictation, with the slide turned off. A window
    // opened later keeps its animation, and notice() waits for that to finish.
    if (window == Window::open) {
        QWidget* main = openMainWindow();
        ASSERT_TRUE(main);
        main->findChild<ToastOverlay*>()->setAnimated(false);
    }
    QStringList seen;
    dictate();
    seen << QStringLiteral("indicator: ") + indicator();
    seen << QStringLiteral("window: ") + notice(window);
    const QString first = seen.join(QLatin1Char('\n'));

    dictate();
    // Built with the same labels as the first pass, so equal strings mean equal behaviour. If they
    // differ, the new text goes into the result and the failure shows what changed.
    const QString again = QStringLiteral("indicator: ") + indicator() + QLatin1Char('\n') +
                          QStringLiteral("window: ") + notice(window);
    seen << QStringLiteral("the next dictation: ") + (again == first ? QStringLiteral("the same") : again);
    if (window == Window::closed) {
        // The notice was raised with no window to show it, and it must still be there when the
        // window opens.
        ASSERT_TRUE(openMainWindow());
        seen << QStringLiteral("opened: ") + notice(window);
    }
    // Comes last because the click changes the notice that the earlier lines describe.
    if (outcome.afterButton)
        seen << QStringLiteral("its button: ") + pressButton();
    EXPECT_EQ(seen.join(QLatin1Char('\n')), expectedSeen(outcome, window));
}

INSTANTIATE_TEST_SUITE_P(OutcomesAndWindows, PasteNoticeTest,
                         testing::Combine(testing::ValuesIn(kOutcomes),
                                          testing::Values(Window::open, Window::closed)),
                         [](const testing::TestParamInfo<std::tuple<Outcome, Window>>& param) {
                             // Test names may hold only letters, digits and underscores, so "no
                             // way to paste" becomes no_way_to_paste_window_open. notice() takes
                             // this part of the name, after the last slash, for its picture files.
                             std::string name = std::string(std::get<0>(param.param).name) +
                                                (std::get<1>(param.param) == Window::open ? " window open"
                                                                                          : " window closed");
                             // The cast keeps isalnum defined, as a plain char may be negative.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
