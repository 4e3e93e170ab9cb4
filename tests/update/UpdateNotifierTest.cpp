/*
 * Runs the update notifier against a fake notification server on a private D-Bus, so no desktop
 * session takes part. A notice travels from notifyUpdateAvailable over the bus to the server's
 * `shown` list, and the announced version then appears in the defaults. Clicks travel the other
 * way, as ActionInvoked signals that should open the main window and emit updateNoticeOpened. Both
 * directions are asynchronous, so the tests wait for a visible effect before going on.
 */
#include "Murlowe/update/UpdateNotifier.h"

#include "FakeNotificationServer.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/UserDefaults.h"
#include "Murlowe/base/WindowOpener.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/TestEnvironment.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The member order matters: the defaults live in the private home, and the notifier is built from
// the defaults, the window opener and the server's client bus. Those must be constructed before it
// and outlive it.
class UpdateNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The summary is compared with English text below, so the language is fixed first.
        LocalizationCenter::shared().setLanguage(AppLanguage::En);
        MURLOWE_REQUIRE(m_server.failure());
        m_windows.setOpenFunction([this](const QString& id) { m_opened << id; });
        m_notifier.configure();
    }

    // Lets the notifier's queued post and the bus round trip finish.
    bool waitForShown(int count)
    {
        // Waiting runs the event loop, which is what lets the messages move. It ends at `count` or
        // more, so a test that cares about extra notices has to check the exact size itself.
        return QTest::qWaitFor([&] { return m_server.shown.size() >= count; }, 5'000);
    }
    // The click tests wait for this rather than for the notice to be shown: the server having
    // recorded a notice does not yet mean that its reply has reached the notifier.
    bool waitForStored(const QString& version)
    {
        return QTest::qWaitFor(
            [&] { return m_defaults.stringValue(UpdateNotifier::kUpdateNotifiedKey) == version; }, 5'000);
    }

    PrivateHome m_home;
    UserDefaults m_defaults{m_home.path(QStringLiteral("config/defaults.ini"))};
    WindowOpener m_windows;
    FakeNotificationServer m_server;
    UpdateNotifier m_notifier{{m_defaults, m_windows, m_server.clientBus()}};
    QStringList m_opened;
    LogCapture m_log;
};

TEST_F(UpdateNotifierTest, AnnouncesEachVersionOnce)
{
    m_notifier.notifyUpdateAvailable(QStringLiteral("0.2"));
    ASSERT_TRUE(waitForShown(1));
    const FakeNotificationServer::Shown& shown = m_server.shown.first();
    EXPECT_EQ(shown.appName, QStringLiteral("Murlowe"));
    EXPECT_EQ(shown.summary, QStringLiteral("Update available"));
    EXPECT_TRUE(shown.body.contains(QStringLiteral("0.2")));
    // Actions are sent as a flat list of key and label pairs. "default" is the key that stands for
    // a click on the notice itself.
    EXPECT_EQ(shown.actions.value(0), QStringLiteral("default"));
    EXPECT_EQ(shown.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("murlowe"));
    // The repeat below must come after the version is stored, otherwise it would test two calls in
    // flight and not a remembered version.
    ASSERT_TRUE(waitForStored(QStringLiteral("0.2")));

    // The same version again posts nothing; any other text, an older one included, is announced.
    // Posts keep their order, so a second "0.2" would have come before "0.1".
    m_notifier.notifyUpdateAvailable(QStringLiteral("0.2"));
    m_notifier.notifyUpdateAvailable(QStringLiteral("0.1"));
    ASSERT_TRUE(waitForShown(2));
    EXPECT_EQ(m_server.shown.size(), 2);
    EXPECT_TRUE(m_server.shown[1].body.contains(QStringLiteral("0.1")));
    // The stored value is the last version announced, not the highest: it goes back from "0.2" to
    // "0.1".
    EXPECT_TRUE(waitForStored(QStringLiteral("0.1")));
}

TEST_F(UpdateNotifierTest, RefusedNoticeIsLoggedAndTriedAgainLater)
{
    m_server.refuse = true;
    m_notifier.notifyUpdateAvailable(QStringLiteral("0.2"));
    // The log line is the sign that the refusal has come back, so the check for an unset key below
    // is not made too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_log.lines().isEmpty(); }, 5'000));
    // Only the fixed start is compared; the reason after the dash is left open. The log text is
    // Russian even though the interface was set to English.
    EXPECT_TRUE(m_log.lines().first().startsWith(
        QStringLiteral("Murlowe: не удалось показать уведомление об обновлении — ")))
        << m_log.lines().first().toStdString();
    // A stored version would suppress the repeat, so a failed notice must leave the key unset.
    EXPECT_FALSE(m_defaults.contains(UpdateNotifier::kUpdateNotifiedKey));

    m_server.refuse = false;
    // The same version and the same notifier: no restart or newer release is needed for another
    // attempt.
    m_notifier.notifyUpdateAvailable(QStringLiteral("0.2"));
    ASSERT_TRUE(waitForShown(1));
}

TEST_F(UpdateNotifierTest, ClickOpensTheMainWindowAndAsksForTheVisibleCheck)
{
    QSignalSpy opened(&m_notifier, &UpdateNotifier::updateNoticeOpened);
    m_notifier.notifyUpdateAvailable(QStringLiteral("0.2"));
    ASSERT_TRUE(waitForStored(QStringLiteral("0.2")));

    // Another application's notice is none of ours.
    m_server.invokeAction(m_server.shown.first().id + 100, QStringLiteral("default"));
    // This signal is sent after the foreign one, so when it has arrived the other has been dealt
    // with too. One emission and one opened window then show that the foreign id had no effect.
    m_server.invokeAction(m_server.shown.first().id, QStringLiteral("default"));
    ASSERT_TRUE(opened.wait(5'000));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(m_opened, QStringList{QStringLiteral("main")});
}

TEST_F(UpdateNotifierTest, ClickFromAnyoneButTheServerIsIgnored)
{
    QSignalSpy opened(&m_notifier, &UpdateNotifier::updateNoticeOpened);
    m_notifier.notifyUpdateAvailable(QStringLiteral("0.2"));
    ASSERT_TRUE(waitForStored(QStringLiteral("0.2")));

    // Path, interface, signal name, notice id and action all match a genuine click. What differs
    // is the sender.
    QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    forged << m_server.shown.first().id << QStringLiteral("default");
    // A separate connection has its own unique name on the bus, and that is how the receiver can
    // tell it from the server.
    QDBusConnection forger = m_server.clientBus(QStringLiteral("forger"));
    forger.send(forged);
    // The bus answers each of these only after it has passed the forged signal on, and our
    // connection delivers in order: once its answer is in, the signal has been handled.
    forger.interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));
    m_server.clientBus().interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));
    // The signal may still wait as a posted event in this thread. It has to be delivered before
    // the checks, or "nothing happened" would hold merely because it was not handled yet.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(opened.size(), 0);
    EXPECT_TRUE(m_opened.isEmpty());
}

// Does without the fixture, because the fixture brings a notification server and here the bus must
// have none.
TEST(UpdateNotifierWithoutServerTest, MissingServerIsLoggedAndNothingStored)
{
    PrivateBus bus;
    MURLOWE_REQUIRE(bus.failure());
    PrivateHome home;
    UserDefaults defaults(home.path(QStringLiteral("config/defaults.ini")));
    WindowOpener windows;
    const LogCapture capture;
    // Declared last so that it is destroyed first, before the defaults, the windows and the bus it
    // was given.
    UpdateNotifier notifier({defaults, windows, bus.connect(QStringLiteral("client"))});
    notifier.notifyUpdateAvailable(QStringLiteral("0.2"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !capture.lines().isEmpty(); }, 15'000));
    // With nothing stored, the version can still be announced once a server is there.
    EXPECT_FALSE(defaults.contains(UpdateNotifier::kUpdateNotifiedKey));
}

} // namespace
