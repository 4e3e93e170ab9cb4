/*
 * Takes the notice through both of its outlets: a fake notification server that first shows what
 * it is sent and later refuses it, and a toast center for the window. The test calls note() for
 * the files and then tell() to report them. Results are waited for because the notice talks to the
 * server over a bus. Expected texts are looked up with the same keys and arguments in the same
 * language, so the test pins which text is used and what fills it, not its wording.
 */
#include "Murlowe/app/UnreadableFilesNotice.h"

#include "Murlowe/base/Localization.h"
#include "Murlowe/base/LocalizationCenter.h"
#include "Murlowe/base/ToastCenter.h"
#include "Murlowe/update/NotificationServerProxy.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingUrlOpener.h"
#include "tests/support/TestEnvironment.h"
#include "tests/update/FakeNotificationServer.h"

#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// One desktop notification for each file a store could not read, naming the data and the copy. Where
// the desktop shows none, the main window's notice says it and stays until dismissed; its button opens
// the folder the copy is in.
TEST(UnreadableFilesNotice, EachFileIsANotificationOrTheWindowsNoticeWhereNoneIsShown)
{
    LocalizationCenter::shared().setLanguage(AppLanguage::Ru);
    FakeNotificationServer server;
    MURLOWE_REQUIRE(server.failure());
    ToastCenter toasts(Scheduler::main());
    RecordingUrlOpener urls;
    UnreadableFilesNotice notice(std::make_unique<NotificationServerProxy>(server.clientBus()), toasts, urls);
    using Data = UnreadableFilesNotice::Data;

    notice.note(Data::history, QStringLiteral("/data/history.json.corrupt-20261218-101500"));
    // Noted without a copy, the glossary adds no notification: one is shown here and the count is
    // still one at the end.
    notice.note(Data::glossary, std::nullopt);
    notice.tell();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.shown.isEmpty(); }, 10'000));
    EXPECT_EQ(server.shown.size(), 1);
    EXPECT_EQ(server.shown.first().summary, L(QStringLiteral("files.unreadable.history.title")));
    EXPECT_EQ(server.shown.first().body, L(QStringLiteral("files.unreadable.history.body"),
                                           QStringLiteral("/data/history.json.corrupt-20261218-101500")));
    EXPECT_FALSE(toasts.current());

    // From here on the server turns notifications down, which sends the message to the window
    // instead.
    server.refuse = true;
    const LogCapture log;
    notice.note(Data::settings, QStringLiteral("/data/config.json.corrupt-20261218-101500"));
    notice.tell();
    // Nothing new was noted since the call before, and the single log line expected below shows
    // that the repeat adds no second report.
    notice.tell();
    ASSERT_TRUE(QTest::qWaitFor([&] { return toasts.current().has_value(); }, 10'000));
    EXPECT_EQ(toasts.current()->message, L(QStringLiteral("files.unreadable.notice"),
                                           L(QStringLiteral("files.unreadable.settings.title"))));
    EXPECT_EQ(toasts.current()->kind, Toast::Kind::Error);
    toasts.performAction();
    // The folder is the copy's parent: /data/config.json.corrupt-20261218-101500 opens /data.
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/data"))});
    EXPECT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(server.shown.size(), 1);
    LocalizationCenter::shared().setLanguage(AppLanguage::System);
}

} // namespace
